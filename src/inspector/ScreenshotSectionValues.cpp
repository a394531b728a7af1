#include "inspector/ScreenshotSectionValues.h"

#include <algorithm>
#include <cmath>

namespace pixoranda::ScreenshotSectionValues {

QString positionText(Size offset)
{
    if (!canRecentre(offset))
        return QStringLiteral("Centred");
    return QStringLiteral("%1, %2 pt").arg(std::lround(offset.width)).arg(std::lround(offset.height));
}

double shownShotSize(std::optional<double> shotSize)
{
    return std::clamp(shotSize.value_or(1.0), smallestShotSize, 1.0);
}

QString percentText(double fraction)
{
    return QString::number(std::lround(fraction * 100)) + QStringLiteral("%");
}

bool canRecentre(Size offset)
{
    return offset.width != 0 || offset.height != 0;
}

bool canRestoreFullSize(std::optional<double> shotSize)
{
    return shotSize && *shotSize < 0.995;
}

}
