#pragma once
#include "history/PasteDesktop.h"

#include <functional>
#include <string>
#include <vector>

namespace pixoranda::test {

// A clipboard, keyboard and window manager in memory, recording what the paste-back does.
class FakePasteDesktop final : public PasteDesktop {
public:
    Snapshot clipboard;
    Snapshot written; // the last screenshot written
    int count = 0;
    bool owned = false; // by this process: since its last write, until another client copies
    bool keys = true;
    bool restoreWorks = true;
    Qt::KeyboardModifiers held;
    bool pasteKeyHeld = false;
    std::optional<FrontmostApplication> front;
    std::optional<FrontmostApplication> activated;
    bool activationWorks = true;
    std::vector<std::string> trace;
    // Formats the clipboard offers that a copy of it leaves out, as an owner that sends too much
    // or too slowly makes it.
    QStringList tooLarge;
    QStringList late;
    // While set, a snapshot is answered only by `answerSnapshot`, as a slow owner would, with what
    // the clipboard held when it was asked for.
    bool snapshotsWait = false;
    std::function<void()> pendingSnapshot;
    int snapshotsTaken = 0;

    void snapshotClipboard(QDeadlineTimer, QObject*, std::function<void(ClipboardCopy)> done) override
    {
        ++snapshotsTaken;
        ClipboardCopy copy { clipboard, tooLarge, late, false };
        if (!snapshotsWait) {
            done(copy);
            return;
        }
        pendingSnapshot = [this, done = std::move(done), copy = std::move(copy), countAsked = count]() mutable {
            copy.changedHands = count != countAsked;
            done(copy);
        };
    }
    void answerSnapshot() { std::exchange(pendingSnapshot, nullptr)(); }
    std::optional<int> writeScreenshot(const QByteArray& png) override
    {
        trace.push_back("write");
        clipboard = { { QStringLiteral("image/png"), png }, { QStringLiteral("org.nspasteboard.TransientType"), {} } };
        written = clipboard;
        owned = true;
        return ++count;
    }
    bool restoreClipboard(const Snapshot& snapshot) override
    {
        trace.push_back("restore");
        if (!restoreWorks)
            return false;
        clipboard = snapshot;
        owned = true;
        ++count;
        return true;
    }
    int changeCount() override { return count; }
    bool ownsClipboard() override { return owned; }
    bool canSendKeys() override { return keys; }
    Qt::KeyboardModifiers heldModifiers() override { return held; }
    void releaseHeldModifiers() override { trace.push_back("release"); }
    bool isPasteKeyHeld() override { return pasteKeyHeld; }
    void releasePasteKey() override { trace.push_back("release v"); }
    void sendPaste() override { trace.push_back("ctrl+v"); }
    std::optional<FrontmostApplication> frontmostApplication() override { return front; }
    void activate(const FrontmostApplication& application) override
    {
        trace.push_back("activate");
        activated = application;
        if (activationWorks)
            front = application;
    }
    bool isOwnProcess(const FrontmostApplication& application) override { return application.pid == 1; }
    QString applicationName(const FrontmostApplication&) override { return QStringLiteral("gedit"); }
    void beep() override { trace.push_back("beep"); }

    void copyElsewhere(const QString& text)
    {
        copyElsewhereUnheard(text);
        ++count;
    }
    // Another client's copy whose news has not reached the change count yet.
    void copyElsewhereUnheard(const QString& text)
    {
        clipboard = { { QStringLiteral("text/plain"), text.toUtf8() } };
        owned = false;
    }
};

}
