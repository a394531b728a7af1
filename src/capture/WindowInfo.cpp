#include "capture/WindowInfo.h"

namespace pixoranda {

namespace {

constexpr double hiddenAlpha = 0.01;

}

std::optional<WindowInfo> WindowInfo::fromWindowListEntry(const X11WindowEntry& entry, const QSet<QString>& droppedOwners)
{
    if (!entry.pid || !entry.bounds || entry.systemWindow)
        return std::nullopt;
    if (entry.alpha && *entry.alpha <= hiddenAlpha)
        return std::nullopt;
    if (droppedOwners.contains(entry.ownerName.value_or(QString())))
        return std::nullopt;
    const QRect& b = *entry.bounds;
    return WindowInfo { entry.id, *entry.pid, Rect(b.x(), b.y(), b.width(), b.height()), entry.level, entry.ownerName, entry.title };
}

}
