#pragma once
// Another client on the CLIPBOARD selection whose formats are scripted: how many bytes each sends,
// at once or incrementally (INCR), after how long, or as a stream that never ends. The bytes are
// made up piece by piece as they go out, so a form of 100 MB costs this process no more than a
// piece. It runs on a thread of its own over its own X connection, so it answers even while the
// thread that made it is blocked.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace pixoranda::test {

class ScriptedClipboardOwner final {
public:
    enum class Delivery {
        whole,       // one property, however large (written in as many requests as it takes)
        incremental, // INCR, in pieces, ending with an empty one
        endless,     // INCR whose pieces never end
    };
    struct Form {
        QByteArray target;   // the X target name
        QByteArray data;     // what it sends, when given; else `size` bytes of `byteAt`
        qsizetype size = 0;
        Delivery delivery = Delivery::whole;
        qsizetype announced = -1; // the size an INCR transfer announces; -1: the real one
        qsizetype piece = 256 * 1024;
        std::chrono::milliseconds pieceInterval { 0 }; // between a piece taken and the next one sent
    };

    // Takes the clipboard; every answer but the list of targets comes `answerDelay` late.
    explicit ScriptedClipboardOwner(std::vector<Form> forms, std::chrono::milliseconds answerDelay = {});
    ~ScriptedClipboardOwner();
    ScriptedClipboardOwner(const ScriptedClipboardOwner&) = delete;
    ScriptedClipboardOwner& operator=(const ScriptedClipboardOwner&) = delete;

    bool owns() const { return m_owns; }
    int dataRequests() const { return m_dataRequests; }
    // The byte at `offset` of a form made of `size` alone.
    static char byteAt(qsizetype offset) { return char((offset * 31 + 7) & 0xff); }

private:
    void run(std::chrono::milliseconds answerDelay);

    std::vector<Form> m_forms;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_owns = false;
    std::atomic<int> m_dataRequests = 0;
    std::thread m_thread;
};

}
