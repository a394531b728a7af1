#pragma once
#include <QString>

namespace pixoranda {

// Why a desktop-and-mobile capture of the browser stopped. Each kind has one fixed sentence for
// the user; `notPhoneShaped` names the page size that came out, in whole points.
struct MobileCaptureError {
    enum class Kind {
        notPhoneShaped,
        accessibilityOff,
        chromeNotRunning,
        noChromeWindow,
        chromeNotInFront,
        devToolsDidNotOpen,
        devToolsUndocked,
        pageNotFound,
    };

    Kind kind = Kind::pageNotFound;
    int width = 0;  // notPhoneShaped only
    int height = 0; // notPhoneShaped only
    bool restoreSkipped = false; // notPhoneShaped only: the browser could not be put back

    static MobileCaptureError notPhoneShaped(int width, int height, bool restoreSkipped = false)
    {
        return { Kind::notPhoneShaped, width, height, restoreSkipped };
    }
    static MobileCaptureError of(Kind kind) { return { kind, 0, 0, false }; }

    QString description() const;

    friend bool operator==(const MobileCaptureError&, const MobileCaptureError&) = default;
};

}
