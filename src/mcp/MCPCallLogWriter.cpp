#include "mcp/MCPCallLogWriter.h"

#include "mcp/MCPCallLog.h"
#include "platform/AtomicFile.h"

#include <thread>

namespace pixoranda {

namespace {

void writePrivately(const QString& path, const QByteArray& bytes)
{
    // Failures are ignored: the log is for diagnosis and never fails a call.
    [[maybe_unused]] const auto written = AtomicFile::write(path, bytes, 0600);
}

}

MCPCallLogWriter::MCPCallLogWriter(WriteFile writeFile)
    : m_writeFile(writeFile ? std::move(writeFile) : WriteFile(writePrivately))
{
}

void MCPCallLogWriter::record(QString path, Json params)
{
    std::lock_guard lock(m_mutex);
    const bool scheduled = m_pending.has_value();
    m_pending.emplace(std::move(path), std::move(params));
    if (!scheduled)
        m_queue.async([this] { writePending(); });
}

void MCPCallLogWriter::flush()
{
    // The write of every call recorded so far is queued ahead of this.
    m_queue.sync([] { });
}

void MCPCallLogWriter::writePending()
{
    std::optional<std::pair<QString, Json>> pending;
    {
        std::lock_guard lock(m_mutex);
        pending.swap(m_pending);
    }
    if (!pending)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_lastWrite + writeInterval) {
        std::this_thread::sleep_for(m_lastWrite + writeInterval - now);
        // A newer call may have come meanwhile: write that one.
        std::lock_guard lock(m_mutex);
        if (m_pending) {
            pending.swap(m_pending);
            m_pending.reset();
        }
    }
    m_lastWrite = std::chrono::steady_clock::now();
    const Json safe = MCPCallLog::redacted(pending->second);
    const std::string text = safe.dump(2, ' ', false, Json::error_handler_t::replace);
    const QString path = pending->first.isEmpty() ? MCPCallLog::filePath() : pending->first;
    m_writeFile(path, QByteArray(text.data(), qsizetype(text.size())));
}

}
