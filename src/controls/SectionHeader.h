#pragma once
#include <QWidget>

namespace pixoranda {

class InfoButton;
class ToggleSwitch;

// A section's header row: its symbol in the secondary colour, the title at 13 points semibold, an
// info button when there is an explanation, and at the far end a switch named by the title when
// the section has one.
class SectionHeader final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString symbol;
        bool hasSwitch = false;
        QString info; // empty: no info button
    };
    explicit SectionHeader(const Options& options, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    ToggleSwitch* toggle() const { return m_switch; }
    InfoButton* infoButton() const { return m_info; }

private:
    QString m_title;
    ToggleSwitch* m_switch = nullptr;
    InfoButton* m_info = nullptr;
};

}
