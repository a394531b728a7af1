#pragma once
#include "history/PasteDesktop.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pixoranda {

class ScreenshotHistoryLog;

// Pastes a history screenshot into the application the user was working in, as if they had
// copied it and pressed Ctrl+V, then gives their clipboard back: it saves the clipboard, puts the
// image there, waits for the target to come to the front and the panel's modifiers to come up,
// sends Ctrl+V, and restores the saved clipboard a moment later unless something else was copied
// meanwhile. GUI thread only; the clipboard is copied off it, and the paste waits for the copy
// at most `snapshotDeadline`; a clipboard that changes hands while it is copied is copied again.
// Only formats that were copied whole come back, and the log names those that did not.
class ScreenshotPasteService final : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotPasteService(PasteDesktop& desktop, ScreenshotHistoryLog& log, QObject* parent = nullptr);
    ~ScreenshotPasteService() override; // finishes what is pending, as finishPending does

    std::chrono::milliseconds restoreDelay { 1500 };
    std::chrono::milliseconds pollInterval { 30 };
    std::chrono::milliseconds longestWait { 800 };
    std::chrono::milliseconds snapshotDeadline { 2000 };
    // A clipboard that changes hands while it is copied is copied again, this many times in all.
    int mostSnapshots = 3;

    // Returns at once; the keystroke and the restore follow on the event loop.
    void paste(const QByteArray& png, std::optional<FrontmostApplication> target);
    // At quit, what is in hand ends now, so that the user's own clipboard is the one a clipboard
    // manager takes over: a pending restore runs at once, and a screenshot written and not yet
    // pasted is not pasted, its saved clipboard put back; a pick whose clipboard is still being
    // copied is dropped (nothing was written yet). Returns when done.
    void finishPending();
    bool hasPendingRestore() const { return m_pendingRestore != nullptr; }
    bool isWaitingToSend() const { return !m_unsent.empty(); }
    bool isTakingSnapshot() const { return m_waiting != nullptr; }

private:
    struct Paste {
        QByteArray png; // until it is written
        std::optional<FrontmostApplication> target;
        PasteDesktop::ClipboardCopy saved;
        int changeCount = 0;
        int snapshots = 0;
        QElapsedTimer started;
    };

    void takeSnapshot();
    void didSnapshot(PasteDesktop::ClipboardCopy copy);
    void waitThenPaste(std::shared_ptr<Paste> paste);
    void didSendPaste(const std::shared_ptr<Paste>& paste);
    void restoreIfUnchanged(const Paste& paste);
    void runPendingRestore();
    bool isInFront(const std::optional<FrontmostApplication>& target);
    QString targetName(const std::optional<FrontmostApplication>& target);
    static QString leftOut(const PasteDesktop::ClipboardCopy& copy); // for the log

    PasteDesktop& m_desktop;
    ScreenshotHistoryLog& m_log;
    std::shared_ptr<Paste> m_waiting; // for its snapshot
    std::vector<std::shared_ptr<Paste>> m_unsent; // written, waiting for the target and the keys
    QTimer* m_pendingRestore = nullptr;
    std::function<void()> m_restore;
};

}
