#pragma once
#include <QColor>
#include <QPalette>

namespace pixoranda {

// The nine colours the settings and onboarding windows share, sRGB and opaque. Each is made once,
// on first use, and kept for the life of the process.
const QColor& brandInk();       // #2A2D34: text, dark fills, shadows
const QColor& brandYellow();    // #FFC83D: the logo's square, chips, the reminder dot
const QColor& brandPaper();     // #F7F7F5
const QColor& brandSecondary(); // #5B5F68: secondary text, a busy button's fill
const QColor& brandTertiary();  // #8B8F98
const QColor& brandHairline();  // #DCDCE0
const QColor& brandBlue();      // #2F6BFF
const QColor& brandGreen();     // #1A7F37
const QColor& brandRed();       // #D70015

// The light appearance of the settings and onboarding windows whatever the desktop's theme, so
// dark-theme ink never lands on their white.
QPalette brandLightPalette();

// A colour at a given opacity (its own alpha is replaced).
QColor withOpacity(const QColor& color, double opacity);
// The colour with `amount` (−1 to 1) added to each component: a pressed button darkens by −0.06.
QColor brightnessShifted(const QColor& color, double amount);

}
