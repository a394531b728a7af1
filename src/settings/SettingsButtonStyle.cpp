/*
 * Turns two fixed flags and the pressed state into the look that the painted button base draws.
 * The constructor stores the flags and then asks for a refresh.
 */
#include "settings/SettingsButtonStyle.h"

#include "settings/BrandColors.h"

namespace pixoranda {

SettingsButtonStyle::SettingsButtonStyle(const QString& text, bool prominent, bool destructive, QWidget* parent)
    : PaintedButton(text, parent)
    , m_prominent(prominent)
    , m_destructive(destructive)
{
    // Has to follow the flags, which look() reads.
    refreshLook();
}

PaintedButton::Look SettingsButtonStyle::look() const
{
    const QColor fill = m_prominent ? brandInk() : QColor(Qt::white);
    // Prominent wins over destructive: with both set, the lettering is white on ink, not red.
    const QColor text = m_prominent ? QColor(Qt::white) : m_destructive ? brandRed() : brandInk();
    return {
        .font = brandFont(13, m_prominent ? QFont::DemiBold : QFont::Medium),
        .textColor = text,
        .padding = 13,
        .height = 28,
        .cornerRadius = 7,
        .fill = isDown() ? brightnessShifted(fill, -0.06) : fill,
        .borderColor = withOpacity(brandInk(), m_prominent ? 0 : 0.2),
        .borderWidth = 0.5,
        .shadow = m_prominent ? BoxShadow { withOpacity(brandInk(), 0.22), 6, { 0, 4 } }
                              : BoxShadow { withOpacity(brandInk(), 0.06), 1, { 0, 1 } },
    };
}

}
