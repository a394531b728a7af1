#pragma once
#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace pixoranda {

// One row of the settings sidebar: the pane's symbol and title on a rounded highlight when it is
// the selected pane, and an optional yellow reminder dot at the trailing edge. Screen readers hear
// a button that is selected or not.
class SettingsPaneRow final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsPaneRow(const QString& title, const QString& symbol, std::optional<QColor> tint, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool showsReminder() const { return m_reminder; }
    void setShowsReminder(bool reminder);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
    bool m_selected = false;
    bool m_reminder = false;
};

}
