#pragma once
#include "model/Json.h"
#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace pixoranda {

// Writes the call log on a thread of its own. A call that comes while another waits for the disk
// replaces the waiting one, and writes are at least `writeInterval` apart, so an assistant's burst
// of calls costs a few file writes and flushes to disk, not one per call. Whatever is recorded is
// written: destroying the writer first writes what is still pending.
class MCPCallLogWriter final {
public:
    static constexpr std::chrono::milliseconds writeInterval { 50 };

    // Puts the bytes at the path; the atomic, private write of the call log unless a test stands in.
    using WriteFile = std::function<void(const QString& path, const QByteArray& bytes)>;

    explicit MCPCallLogWriter(WriteFile writeFile = {});
    MCPCallLogWriter(const MCPCallLogWriter&) = delete;
    MCPCallLogWriter& operator=(const MCPCallLogWriter&) = delete;

    // Records the params of a call to be written, redacted, to `path`; an empty path stands for
    // the call log's own, found on the writer's thread.
    void record(QString path, Json params);
    // Returns once every call recorded before it is on disk. Any thread but the writer's, any time.
    void flush();

private:
    void writePending();

    WriteFile m_writeFile;
    std::chrono::steady_clock::time_point m_lastWrite {};
    std::mutex m_mutex;
    std::optional<std::pair<QString, Json>> m_pending;
    // Last member: destroyed first, it writes what is queued while the state above still exists.
    SerialQueue m_queue { "Pixoranda.MCPCallLog" };
};

}
