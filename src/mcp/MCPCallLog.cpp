#include "mcp/MCPCallLog.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QTextBoundaryFinder>
#include <chrono>
#include <thread>
#include <mutex>
#include <optional>
#include <utility>

namespace pixoranda::MCPCallLog {

namespace {

std::string keyList(const Json& object)
{
    std::string text = "[";
    if (object.is_object()) {
        bool first = true;
        // nlohmann keeps object keys sorted in ascending byte order.
        for (const auto& [key, value] : object.items()) {
            if (!first)
                text += ", ";
            first = false;
            text += '"';
            text += key;
            text += '"';
        }
    }
    return text + "]";
}

const char* kindName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object:
        return "object";
    case Json::value_t::array:
        return "array";
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::null:
        return "null";
    default:
        return "other";
    }
}

int characterCount(const std::string& text)
{
    const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

Json redactedValue(const Json& value, bool keepText)
{
    if (value.is_string()) {
        if (keepText)
            return value;
        return "<text, " + std::to_string(characterCount(value.get_ref<const std::string&>())) + " characters>";
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value)
            out.push_back(redactedValue(element, false));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, element] : value.items())
            out[key] = redactedValue(element, key == "name" || key == "op");
        return out;
    }
    return value;
}

// One writer thread; a call that comes while another waits for the disk replaces the waiting one.
// Writes are at least `writeInterval` apart, so an assistant's burst of calls costs a few file
// writes and flushes to disk, not one per call.
class Writer final {
public:
    static Writer& shared()
    {
        static Writer writer;
        return writer;
    }

    void record(QString path, Json params)
    {
        std::lock_guard lock(m_mutex);
        const bool scheduled = m_pending.has_value();
        m_pending.emplace(std::move(path), std::move(params));
        if (!scheduled)
            m_queue.async([this] { writePending(); });
    }

    void flush()
    {
        m_queue.sync([] { });
    }

private:
    void writePending()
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
        const Json safe = redacted(pending->second);
        const std::string text = safe.dump(2, ' ', false, Json::error_handler_t::replace);
        const QString path = pending->first.isEmpty() ? filePath() : pending->first;
        [[maybe_unused]] const auto written = AtomicFile::write(path, QByteArray(text.data(), qsizetype(text.size())), 0600);
    }

    static constexpr std::chrono::milliseconds writeInterval { 50 };
    SerialQueue m_queue { "Pixoranda.MCPCallLog" };
    std::chrono::steady_clock::time_point m_lastWrite {};
    std::mutex m_mutex;
    std::optional<std::pair<QString, Json>> m_pending;
};

}

std::string describe(std::string_view name, const Json& params, const Json& arguments)
{
    const auto it = params.is_object() ? params.find("arguments") : params.end();
    const char* type = params.is_object() && it != params.end() ? kindName(*it) : "missing";
    return "tool " + std::string(name) + ": params keys " + keyList(params) + ", arguments type " + type
        + ", argument keys " + keyList(arguments);
}

Json redacted(const Json& params) { return redactedValue(params, false); }

QString filePath() { return Paths::dataFolder() + QStringLiteral("/mcp-last-call.json"); }

void record(QString path, Json params) { Writer::shared().record(std::move(path), std::move(params)); }

void record(Json params) { Writer::shared().record(QString(), std::move(params)); }

void flush() { Writer::shared().flush(); }

}
