#pragma once
#include "platform/FrontmostApplication.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace pixoranda {

// What the paste-back asks of the desktop: the clipboard, synthetic keys and the window manager.
// The real one speaks to X; tests hand in a fake.
class PasteDesktop {
public:
    // The clipboard's one X item: each format it offers with its bytes, in its own order.
    using Snapshot = std::vector<std::pair<QString, QByteArray>>;

    // What copying the clipboard gave: the formats that arrived whole, within one budget of bytes,
    // and those the owner offered that did not.
    struct ClipboardCopy {
        Snapshot formats;
        QStringList tooLarge; // beyond what was left of the budget
        QStringList late;     // not whole by the deadline
        // Something else was copied while it was read, up to the moment `done` runs: what was read
        // is not the clipboard any more.
        bool changedHands = false;
        bool isWhole() const { return tooLarge.isEmpty() && late.isEmpty(); }
    };

    virtual ~PasteDesktop() = default;

    // Copies the clipboard without holding up the GUI thread: another client's formats are read
    // off it, so an owner that is slow or never sends its data costs only waiting. `done` runs on
    // the GUI thread, by the deadline, with what arrived by then; not at all once `context` is gone.
    virtual void snapshotClipboard(QDeadlineTimer deadline, QObject* context, std::function<void(ClipboardCopy)> done) = 0;
    // The screenshot as the clipboard's content: PNG, TIFF on request, the transient marker.
    // Returns the change count after the write, none when the write failed.
    virtual std::optional<int> writeScreenshot(const QByteArray& png) = 0;
    // Puts a snapshot back; an empty one empties the clipboard. False when we do not own the
    // clipboard afterwards.
    virtual bool restoreClipboard(const Snapshot& snapshot) = 0;
    virtual int changeCount() = 0;
    // Whether this process still owns the clipboard: another client that copied since takes it
    // over without the change count always hearing of it.
    virtual bool ownsClipboard() = 0;

    virtual bool canSendKeys() = 0;
    virtual Qt::KeyboardModifiers heldModifiers() = 0;
    virtual void releaseHeldModifiers() = 0;
    // The V of Ctrl+V: while the user still holds it, a synthetic press of it would be dropped.
    virtual bool isPasteKeyHeld() = 0;
    virtual void releasePasteKey() = 0;
    virtual void sendPaste() = 0; // Ctrl+V

    virtual std::optional<FrontmostApplication> frontmostApplication() = 0;
    virtual void activate(const FrontmostApplication& application) = 0;
    virtual bool isOwnProcess(const FrontmostApplication& application) = 0;
    virtual QString applicationName(const FrontmostApplication& application) = 0; // empty when unknown
    virtual void beep() = 0;
};

// The desktop this process runs on.
PasteDesktop& systemPasteDesktop();

}
