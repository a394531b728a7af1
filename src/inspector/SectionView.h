#pragma once
#include <QWidget>

namespace pixoranda {

// One entry of the inspector's section list. It shows the model's values and refreshes them in
// place on every change; each of its controls makes one model change. It names itself for the
// reveal (its id) and says whether its switch is on.
class SectionView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QString revealID() const = 0;
    virtual bool revealsOn() const { return false; }
    // Shows the model's current values without writing any back.
    virtual void refresh() = 0;
};

}
