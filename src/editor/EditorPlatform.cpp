/*
 * Bundles references to the process-wide services for an editor model, listed in the order the
 * struct declares them; copies share the same services.
 */
#include "editor/EditorPlatform.h"

#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "platform/DesktopDialogs.h"
#include "platform/Preferences.h"
#include "render/ImageLayerStore.h"

namespace pixoranda {

EditorPlatform EditorPlatform::shared()
{
    return { Preferences::shared(), ImageLayerStore::shared(), Clock::system(), GeneralPasteboard::system(),
        DesktopDialogs::shared(), MarksPasteboard::shared() };
}

}
