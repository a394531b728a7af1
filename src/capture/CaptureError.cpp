/*
 * Maps each reason for a missing picture to its fixed sentence.
 */
#include "capture/CaptureError.h"

namespace pixoranda {

QString errorDescription(CaptureError error)
{
    // Without a default branch, a compiler can warn when a new case has no sentence here.
    switch (error) {
    case CaptureError::noScreenRecordingPermission:
        return QStringLiteral("Pixoranda needs Screen Recording permission to take screenshots.");
    case CaptureError::nothingUnderCursor:
        return QStringLiteral("There's no window under the pointer to capture.");
    case CaptureError::windowGone:
        return QStringLiteral("That window closed before it could be captured.");
    case CaptureError::displayGone:
        return QStringLiteral("That display isn't available any more.");
    case CaptureError::windowOffScreen:
        return QStringLiteral("That window isn't on screen (minimised or on another desktop). Show it, or try target \"screen\".");
    case CaptureError::quitting:
        return QStringLiteral("Pixoranda quit before the capture was finished.");
    }
    // Only a value that is none of the cases gets here, and it yields a null string.
    return {};
}

}
