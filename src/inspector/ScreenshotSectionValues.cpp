/*
 * Turns the shot's offset and stored size into the section's texts, slider value and button
 * states, keeping no state of its own.
 */
#include "inspector/ScreenshotSectionValues.h"

#include "controls/Readout.h"

#include <algorithm>

namespace pixoranda::ScreenshotSectionValues {

QString positionText(Size offset)
{
    // The test is on the unrounded offset, so a width of 0.2 still reads as a position and leaves
    // Centre enabled.
    if (!canRecentre(offset))
        return QStringLiteral("Centred");
    return QStringLiteral("%1, %2 pt").arg(roundedReadout(offset.width)).arg(roundedReadout(offset.height));
}

double shownShotSize(std::optional<double> shotSize)
{
    return std::clamp(shotSize.value_or(1.0), smallestShotSize, 1.0);
}

QString percentText(double fraction)
{
    return readoutText(roundedReadout(fraction * 100), QStringLiteral("%"));
}

bool canRecentre(Size offset)
{
    return offset.width != 0 || offset.height != 0;
}

bool canRestoreFullSize(std::optional<double> shotSize)
{
    // Sizes from 0.995 up already read "100%", so the button is enabled only where the percent
    // shows less: 0.994 reads "99%".
    return shotSize && *shotSize < 0.995;
}

}
