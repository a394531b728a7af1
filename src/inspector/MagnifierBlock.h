#pragma once
#include "model/Annotation.h"

#include <QWidget>

namespace pixoranda {

class EditorModel;
class SegmentedControl;

// The lens of a selected magnifier: its look and shape, then where it sits for a classic lens or
// how much it enlarges for a glass one. Which of the two is fixed when the block is made: the
// column builds the section again when the look changes.
class MagnifierBlock final : public QWidget {
    Q_OBJECT
public:
    MagnifierBlock(EditorModel& model, const Annotation& mark, QWidget* parent);

    void refresh(const Annotation& mark);
    SegmentedControl* look() const { return m_look; }
    SegmentedControl* shape() const { return m_shape; }
    // One of the two, the other null.
    SegmentedControl* placement() const { return m_placement; }
    SegmentedControl* zoom() const { return m_zoom; }

private:
    SegmentedControl* m_look;
    SegmentedControl* m_shape;
    SegmentedControl* m_placement = nullptr;
    SegmentedControl* m_zoom = nullptr;
};

}
