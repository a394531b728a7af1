#include "mobile/MobileCaptureError.h"

namespace pixoranda {

QString MobileCaptureError::description() const
{
    switch (kind) {
    case Kind::notPhoneShaped:
        return QStringLiteral("Chrome's phone view came out %1×%2, which isn't phone-shaped, and Pixoranda couldn't pick an "
                              "iPhone in DevTools' device list (its labels may differ in this Chrome version or language). %3")
            .arg(width)
            .arg(height)
            .arg(restoreSkipped ? QStringLiteral("Close DevTools yourself with Ctrl+Shift+I.") : QStringLiteral("Chrome has been put back."));
    case Kind::accessibilityOff:
        return QStringLiteral("Turn on the desktop's accessibility support and start Chrome with --force-renderer-accessibility. "
                              "It's needed to open Chrome's mobile view.");
    case Kind::chromeNotRunning:
        return QStringLiteral("Google Chrome isn't open. Open the page in Chrome and try again.");
    case Kind::noChromeWindow:
        return QStringLiteral("There's no Chrome window on screen to capture.");
    case Kind::chromeNotInFront:
        return QStringLiteral("Chrome didn't come to the front (another app took focus), so Pixoranda stopped without "
                              "pressing any keys.");
    case Kind::devToolsDidNotOpen:
        return QStringLiteral("Chrome's DevTools didn't open. Try again, or open it once yourself with Ctrl+Shift+I to "
                              "check it works.");
    case Kind::devToolsUndocked:
        return QStringLiteral("Chrome's DevTools opens in its own window. Dock it to the right or bottom (DevTools ⋮ menu "
                              "› Dock side) and try again.");
    case Kind::pageNotFound:
        return QStringLiteral("Pixoranda couldn't find the page inside Chrome. Make sure a normal web page (not a Chrome "
                              "settings page) is showing.");
    }
    return {};
}

}
