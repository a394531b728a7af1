#include "mcp/RelayLineFacts.h"

#include "mcp/JsonLine.h"
#include "mcp/MCPBridge.h"

namespace pixoranda {

namespace {

// What the relay reads of a request or a reply, without building the value: whether it is a JSON
// object, its top-level "id", and the code and message of its top-level "error". With
// `stopAtId`, reading ends at the id (a reply's id comes before its result); with `depthLimit`,
// a value nested deeper than the application reads refuses the line, as the application does.
class TopLevelReader final {
public:
    TopLevelReader(bool stopAtId, bool depthLimit)
        : m_stopAtId(stopAtId)
        , m_depthLimit(depthLimit)
    {
    }

    bool isObject() const { return m_objectAtTop; }
    bool hasId() const { return m_objectAtTop && m_hasId; }
    // An id that is an object or an array is not kept: the caller reads the line whole for it.
    bool idIsStructured() const { return m_idStructured; }
    const Json& id() const { return m_id; }
    const std::optional<Json>& errorCode() const { return m_errorCode; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
    bool string(Json::string_t& value) { return place(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool key(Json::string_t& key)
    {
        if (m_depth == 1)
            m_topKey = std::move(key);
        else if (m_depth == 2 && m_topKey == "error")
            m_errorKey = std::move(key);
        return true;
    }
    bool end_object() { return --m_depth, true; }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return --m_depth, true; }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        return false;
    }

private:
    bool open(bool object)
    {
        if (m_depth == 0)
            m_objectAtTop = object;
        if (m_depth == 1 && m_topKey == "id") {
            m_hasId = true;
            m_idStructured = true;
            if (m_stopAtId)
                return false;
        }
        if (m_depthLimit && m_depth >= std::size_t(maxJsonDepth))
            return false;
        ++m_depth;
        return true;
    }
    bool place(Json value)
    {
        if (m_depth == 1 && m_topKey == "id") {
            m_hasId = true;
            m_idStructured = false;
            m_id = std::move(value);
            return !m_stopAtId;
        }
        if (m_depth == 2 && m_topKey == "error") {
            if (m_errorKey == "code")
                m_errorCode = std::move(value);
            else if (m_errorKey == "message" && value.is_string())
                m_errorMessage = value.get<std::string>();
        }
        return true;
    }

    bool m_stopAtId;
    bool m_depthLimit;
    std::size_t m_depth = 0;
    bool m_objectAtTop = false;
    bool m_hasId = false;
    bool m_idStructured = false;
    Json m_id;
    std::string m_topKey;
    std::string m_errorKey;
    std::optional<Json> m_errorCode;
    std::optional<std::string> m_errorMessage;
};

}

bool isRequestTooDeep(std::string_view line)
{
    TopLevelReader reader(false, false);
    return Json::sax_parse(line.begin(), line.end(), &reader) && reader.hasId();
}

std::optional<Json> answeredRequestId(std::string_view line)
{
    TopLevelReader reader(false, true);
    if (!Json::sax_parse(line.begin(), line.end(), &reader) || !reader.hasId())
        return std::nullopt;
    Json id = reader.id();
    if (reader.idIsStructured()) {
        const std::optional<Json> request = parseJsonLine(line);
        id = request ? (*request)["id"] : Json();
    }
    if (id.is_null())
        return std::nullopt;
    return id;
}

ReplyFacts replyFacts(std::string_view line)
{
    TopLevelReader reader(true, false);
    Json::sax_parse(line.begin(), line.end(), &reader); // stops at the id on purpose
    ReplyFacts facts;
    if (!reader.isObject())
        return facts;
    if (reader.idIsStructured()) {
        if (const std::optional<Json> reply = parseJsonLine(line); reply && reply->is_object())
            facts.id = reply->value("id", Json());
    } else {
        facts.id = reader.id();
    }
    // Other errors share the code (a tool that ended without an answer): the sentence tells them apart.
    if (reader.errorCode() == Json(-32000) && reader.errorMessage()
        && reader.errorMessage()->starts_with(MCPBridge::refusalOpening))
        facts.refusal = reader.errorMessage();
    return facts;
}

}
