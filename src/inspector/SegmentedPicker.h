#pragma once
#include <QButtonGroup>
#include <QWidget>
#include <vector>

namespace pixoranda {

// A row of exclusive segments, each naming one value by its id (the caller's enumeration value).
// Its own label is hidden: the accessible name. `chosen` reports the user's clicks only.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        int id;
        QString title;
    };
    SegmentedPicker(const QString& name, const std::vector<Segment>& segments, QWidget* parent = nullptr);

    QButtonGroup* group() const { return m_group; }
    QAbstractButton* segment(int id) const { return m_group->button(id); }
    int selected() const { return m_group->checkedId(); }
    // Shows the value without reporting it.
    void showSelected(int id);

signals:
    void chosen(int id);

private:
    QButtonGroup* m_group;
};

}
