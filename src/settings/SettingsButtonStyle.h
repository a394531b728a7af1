#pragma once
#include "settings/PaintedButton.h"

namespace pixoranda {

// The 28-point button of the settings panes: ink-filled and white-lettered when prominent, white
// with ink (or red, when destructive) lettering otherwise.
class SettingsButtonStyle final : public PaintedButton {
    Q_OBJECT
public:
    SettingsButtonStyle(const QString& text, bool prominent, bool destructive = false, QWidget* parent = nullptr);

    bool prominent() const { return m_prominent; }
    bool destructive() const { return m_destructive; }
    Look look() const override;

private:
    bool m_prominent;
    bool m_destructive;
};

}
