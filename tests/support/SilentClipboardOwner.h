#pragma once
// Another client on the CLIPBOARD selection that announces its formats and never sends them, as a
// hung or broken application does: it answers TARGETS and leaves every other request unanswered.
// It runs on a thread of its own over its own X connection, so it answers even while the thread
// that made it is blocked.
#include <QStringList>
#include <atomic>
#include <thread>

namespace pixoranda::test {

class SilentClipboardOwner final {
public:
    // Takes the clipboard, offering `formats` (X target names) in a list of `listType` (older
    // clients type it TARGETS); false from `owns` when it could not.
    explicit SilentClipboardOwner(QStringList formats, QByteArray listType = "ATOM");
    ~SilentClipboardOwner();
    SilentClipboardOwner(const SilentClipboardOwner&) = delete;
    SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;

    bool owns() const { return m_owns; }
    // The requests for data it has let go unanswered.
    int unanswered() const { return m_unanswered; }

private:
    void run(const QStringList& formats, const QByteArray& listType);

    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_owns = false;
    std::atomic<int> m_unanswered = 0;
    std::thread m_thread;
};

}
