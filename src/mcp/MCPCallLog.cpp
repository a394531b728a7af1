/*
 * Turns a tool call into two diagnostic forms, a line naming its keys and a copy of its params
 * with texts masked, and passes calls to be saved to one writer shared by the process. Both record
 * functions hand over the params unmasked and leave the rest to the writer, whose thread comes
 * back here for the redaction and, when the path is empty, for the default path.
 */
#include "mcp/MCPCallLog.h"

#include "mcp/MCPCallLogWriter.h"
#include "platform/Paths.h"

#include <QTextBoundaryFinder>
#include <utility>

namespace pixoranda::MCPCallLog {

namespace {

std::string keyList(const Json& object)
{
    // Anything but an object gives "[]", so a call with malformed arguments can still be
    // described.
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

// Counts what a reader sees as characters, not bytes: an "e" followed by a combining accent is
// three bytes of UTF-8 and counts as 1. The finder answers -1 past the end, so an empty text
// counts 0.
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
        // Elements never inherit the exemption: the texts in {"name": ["a"]} are still masked.
        for (const Json& element : value)
            out.push_back(redactedValue(element, false));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        // Applies at every depth, so a "name" inside the arguments stays readable too.
        for (const auto& [key, element] : value.items())
            out[key] = redactedValue(element, key == "name" || key == "op");
        return out;
    }
    return value;
}

MCPCallLogWriter& writer()
{
    // Destroyed at exit after what it holds is written; the quit flushes it before that.
    static MCPCallLogWriter shared;
    return shared;
}

}

std::string describe(std::string_view name, const Json& params, const Json& arguments)
{
    // Params that are no object take the end iterator and read as "missing"; an explicit null
    // under "arguments" reads as "null".
    const auto it = params.is_object() ? params.find("arguments") : params.end();
    const char* type = params.is_object() && it != params.end() ? kindName(*it) : "missing";
    return "tool " + std::string(name) + ": params keys " + keyList(params) + ", arguments type " + type
        + ", argument keys " + keyList(arguments);
}

Json redacted(const Json& params) { return redactedValue(params, false); }

QString filePath() { return Paths::dataFolder() + QStringLiteral("/mcp-last-call.json"); }

void record(QString path, Json params) { writer().record(std::move(path), std::move(params)); }

void record(Json params) { writer().record(QString(), std::move(params)); }

void flush() { writer().flush(); }

}
