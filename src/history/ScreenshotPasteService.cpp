#include "history/ScreenshotPasteService.h"

#include "history/ScreenshotHistoryLog.h"

#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;
constexpr Qt::KeyboardModifiers panelModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}

ScreenshotPasteService::ScreenshotPasteService(PasteDesktop& desktop, ScreenshotHistoryLog& log, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_log(log)
{
}

ScreenshotPasteService::~ScreenshotPasteService() { finishPending(); }

void ScreenshotPasteService::finishPending()
{
    m_waiting = nullptr;
    const std::vector<std::shared_ptr<Paste>> unsent = std::exchange(m_unsent, {});
    if (!unsent.empty()) {
        m_log.record(Kind::paste, QStringLiteral("Quitting before Ctrl+V was sent: screenshot not pasted"));
        // The clipboard from before the first of them, unless something else was copied since
        // the last was written.
        Paste first = *unsent.front();
        first.changeCount = unsent.back()->changeCount;
        restoreIfUnchanged(first);
    }
    runPendingRestore();
}

void ScreenshotPasteService::paste(const QByteArray& png, std::optional<FrontmostApplication> target)
{
    // A pick made while the clipboard is still being copied takes the place of the earlier one.
    if (m_waiting) {
        m_waiting->png = png;
        m_waiting->target = std::move(target);
        return;
    }
    // The snapshot must hold the user's own clipboard, not the previous screenshot.
    runPendingRestore();

    m_waiting = std::make_shared<Paste>();
    m_waiting->png = png;
    m_waiting->target = std::move(target);
    takeSnapshot();
}

void ScreenshotPasteService::takeSnapshot()
{
    ++m_waiting->snapshots;
    m_desktop.snapshotClipboard(QDeadlineTimer(snapshotDeadline), this,
        [this](PasteDesktop::ClipboardCopy copy) { didSnapshot(std::move(copy)); });
}

void ScreenshotPasteService::didSnapshot(PasteDesktop::ClipboardCopy copy)
{
    if (!m_waiting)
        return;
    // What the user copied while the clipboard was read is their clipboard now, and the one the
    // restore must give back: writing over it with a copy of the one before would lose it. The
    // desktop tells that from the server's own notices; the change count Qt keeps learns of a new
    // owner only when it handles the event, which may come after the copy began for a change
    // made before it.
    if (copy.changedHands) {
        if (m_waiting->snapshots < mostSnapshots) {
            takeSnapshot();
            return;
        }
        m_waiting = nullptr;
        m_log.record(Kind::warning, QStringLiteral("The clipboard kept changing while it was copied: screenshot not pasted"));
        return;
    }
    const std::shared_ptr<Paste> paste = std::exchange(m_waiting, nullptr);
    paste->saved = std::move(copy);
    const QByteArray png = std::exchange(paste->png, {});
    const std::optional<int> changeCount = m_desktop.writeScreenshot(png);
    if (!changeCount) {
        m_log.record(Kind::warning, QStringLiteral("Couldn't write the screenshot to the clipboard"));
        // Only a whole copy may stand in for the clipboard the write did not replace.
        if (paste->saved.isWhole())
            m_desktop.restoreClipboard(paste->saved.formats);
        return;
    }
    paste->changeCount = *changeCount;

    std::set<QString> types;
    for (const auto& [type, bytes] : paste->saved.formats)
        types.insert(type);
    // The type names are another client's: escaped, and in the one call that fills the line.
    m_log.record(Kind::paste, QStringLiteral("Clipboard: PNG %1 KB written; saved %2 old item(s) [%3]")
                                  .arg(QString::number(png.size() / 1024), QString::number(paste->saved.formats.empty() ? 0 : 1),
                                      logSafe(QStringList(types.begin(), types.end()).join(QStringLiteral(", ")))));

    if (!m_desktop.canSendKeys()) {
        m_log.record(Kind::warning, QStringLiteral("Can't send keys (no XTEST extension): screenshot left on the clipboard, "
                                                   "press Ctrl+V yourself. Old clipboard not restored."));
        m_desktop.beep();
        return;
    }
    if (paste->target && !m_desktop.isOwnProcess(*paste->target) && !isInFront(paste->target))
        m_desktop.activate(*paste->target);
    paste->started.start();
    m_unsent.push_back(paste);
    waitThenPaste(paste);
}

bool ScreenshotPasteService::isInFront(const std::optional<FrontmostApplication>& target)
{
    if (!target || m_desktop.isOwnProcess(*target))
        return true;
    const std::optional<FrontmostApplication> front = m_desktop.frontmostApplication();
    return front && front->window == target->window;
}

void ScreenshotPasteService::waitThenPaste(std::shared_ptr<Paste> paste)
{
    if (std::ranges::find(m_unsent, paste) == m_unsent.end())
        return; // finished at quit
    const bool modifiersHeld = m_desktop.heldModifiers() & panelModifiers;
    // A quick press often lets the modifiers go before the V.
    const bool keyHeld = m_desktop.isPasteKeyHeld();
    const bool inFront = isInFront(paste->target);
    if ((modifiersHeld || keyHeld || !inFront) && paste->started.elapsed() < longestWait.count()) {
        QTimer::singleShot(pollInterval, this, [this, paste] { waitThenPaste(paste); });
        return;
    }
    std::erase(m_unsent, paste);
    // The keystroke goes only where the user was working.
    if (!inFront) {
        m_log.record(Kind::warning, targetName(paste->target)
                + QStringLiteral(" didn't come to the front: screenshot left on the clipboard, press Ctrl+V yourself."));
        m_desktop.beep();
        return;
    }
    // X adds the keys still held to a synthetic stroke: Ctrl+Alt+Super+V pastes nowhere.
    if (modifiersHeld)
        m_desktop.releaseHeldModifiers();
    if (keyHeld)
        m_desktop.releasePasteKey();
    m_desktop.sendPaste();
    didSendPaste(paste);
}

QString ScreenshotPasteService::targetName(const std::optional<FrontmostApplication>& target)
{
    const QString name = target ? m_desktop.applicationName(*target) : QString();
    return name.isEmpty() ? QStringLiteral("front app") : logSafe(name);
}

void ScreenshotPasteService::didSendPaste(const std::shared_ptr<Paste>& paste)
{
    m_log.record(Kind::paste, QStringLiteral("Ctrl+V sent to ") + targetName(paste->target));
    runPendingRestore();
    m_restore = [this, paste] { restoreIfUnchanged(*paste); };
    m_pendingRestore = new QTimer(this);
    m_pendingRestore->setSingleShot(true);
    connect(m_pendingRestore, &QTimer::timeout, this, &ScreenshotPasteService::runPendingRestore);
    m_pendingRestore->start(restoreDelay);
}

void ScreenshotPasteService::runPendingRestore()
{
    if (!m_pendingRestore)
        return;
    m_pendingRestore->deleteLater();
    m_pendingRestore = nullptr;
    std::function<void()> restore = std::move(m_restore);
    m_restore = nullptr;
    if (restore)
        restore();
}

void ScreenshotPasteService::restoreIfUnchanged(const Paste& paste)
{
    // The count hears of another client's copy only once Qt has handled the news; the owner is
    // asked of the server right now.
    if (m_desktop.changeCount() != paste.changeCount || !m_desktop.ownsClipboard()) {
        m_log.record(Kind::paste, QStringLiteral("Something else was copied meanwhile: old clipboard NOT restored"));
        return;
    }
    const PasteDesktop::ClipboardCopy& saved = paste.saved;
    // Emptying the clipboard would take the screenshot away and give nothing back.
    if (saved.formats.empty() && !saved.isWhole()) {
        m_log.record(Kind::warning, QStringLiteral("Old clipboard NOT restored: none of it was read whole; left out: ") + leftOut(saved));
        return;
    }
    if (!m_desktop.restoreClipboard(saved.formats)) {
        m_log.record(Kind::warning, QStringLiteral("Couldn't restore the old clipboard"));
        return;
    }
    const QString items = QString::number(saved.formats.empty() ? 0 : 1);
    if (saved.isWhole())
        m_log.record(Kind::paste, QStringLiteral("Old clipboard restored (%1 item(s))").arg(items));
    else
        m_log.record(Kind::paste, QStringLiteral("Old clipboard partly restored (%1 item(s)); left out: %2").arg(items, leftOut(saved)));
}

QString ScreenshotPasteService::leftOut(const PasteDesktop::ClipboardCopy& copy)
{
    std::set<QString> entries;
    for (const QString& type : copy.tooLarge)
        entries.insert(type + QStringLiteral(" (too large)"));
    for (const QString& type : copy.late)
        entries.insert(type + QStringLiteral(" (not sent in time)"));
    // The type names are another client's.
    return logSafe(QStringList(entries.begin(), entries.end()).join(QStringLiteral(", ")));
}

}
