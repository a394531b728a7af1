/*
 * Hands out each shared colour as a const reference to a function-local static, and derives tints,
 * shifted colours and the light palette from copies, so no caller can alter a shared value.
 */
#include "settings/BrandColors.h"

#include <algorithm>

namespace pixoranda {

const QColor& brandInk()
{
    static const QColor color(42, 45, 52);
    return color;
}

const QColor& brandYellow()
{
    static const QColor color(255, 200, 61);
    return color;
}

const QColor& brandPaper()
{
    static const QColor color(247, 247, 245);
    return color;
}

const QColor& brandSecondary()
{
    static const QColor color(91, 95, 104);
    return color;
}

const QColor& brandTertiary()
{
    static const QColor color(139, 143, 152);
    return color;
}

const QColor& brandHairline()
{
    static const QColor color(220, 220, 224);
    return color;
}

const QColor& brandBlue()
{
    static const QColor color(47, 107, 255);
    return color;
}

const QColor& brandGreen()
{
    static const QColor color(26, 127, 55);
    return color;
}

const QColor& brandRed()
{
    static const QColor color(215, 0, 21);
    return color;
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    // An opacity of 1.2 is taken as 1 and a negative one as 0, keeping the argument within the
    // range setAlphaF accepts.
    result.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return result;
}

QColor brightnessShifted(const QColor& color, double amount)
{
    // Components are clamped one by one, so a shift can change the hue: (47, 107, 255) raised by
    // 0.2 gives (98, 158, 255), the blue being full already.
    const auto shift = [amount](float component) { return std::clamp(component + float(amount), 0.0f, 1.0f); };
    return QColor::fromRgbF(shift(color.redF()), shift(color.greenF()), shift(color.blueF()), color.alphaF());
}

QPalette brandLightPalette()
{
    QPalette palette;
    // Setting a role without naming a colour group sets it for active, inactive and disabled
    // widgets alike.
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, brandInk());
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, brandBlue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

}
