#pragma once
#include <QStringList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;

namespace pixoranda {

// A row of joined segments of which at most one is chosen, sized to its titles. It names itself for
// accessibility and shows no label of its own. `chosen` reports the user's clicks only, also a click
// on the segment already chosen; `showSelected` shows a value without reporting it.
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const QStringList& titles, const QString& name, QWidget* parent = nullptr);

    void showSelected(std::optional<int> index);
    std::optional<int> selected() const;
    int count() const;
    QAbstractButton* segment(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup* m_group;
};

}
