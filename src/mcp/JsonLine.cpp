/*
 * Parses one line of text into a Json value and turns replies back into text. The library's parser
 * runs as a stream of events: each event stores its value at the place the builder points to, and
 * a false return stops the parse, so the depth limit takes effect before the rest of the line is
 * read. Writing is left to writeJson.
 */
#include "mcp/JsonLine.h"

#include "mcp/JsonWriter.h"

#include <vector>

namespace pixoranda {

namespace {

// Builds the value as nlohmann's own DOM parser does, and refuses the line as soon as an object or
// array opens past the depth limit.
class DepthLimitedBuilder final {
public:
    Json root;

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
    bool string(Json::string_t& value) { return place(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool key(Json::string_t& key)
    {
        // A repeated key yields the slot it already has, so its later value replaces the earlier
        // one.
        m_key = &(*m_stack.back())[std::move(key)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        return false;
    }

private:
    Json* slot()
    {
        if (m_stack.empty())
            return &root;
        Json& container = *m_stack.back();
        if (container.is_array()) {
            container.emplace_back();
            return &container.back();
        }
        return m_key;
    }
    template <typename Value>
    bool place(Value&& value)
    {
        *slot() = Json(std::forward<Value>(value));
        return true;
    }
    bool open(Json::value_t type)
    {
        // The stack holds the containers still open: 64 nested arrays pass, the 65th finds 64 on
        // the stack and is refused.
        if (int(m_stack.size()) >= maxJsonDepth)
            return false;
        Json* target = slot();
        *target = Json(type);
        m_stack.push_back(target);
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    // Pointers into the tree stay valid because a container gets a new element only after the
    // child last opened in it has closed.
    std::vector<Json*> m_stack;
    Json* m_key = nullptr;
};

}

std::optional<Json> parseJsonLine(std::string_view line)
{
    DepthLimitedBuilder builder;
    if (!Json::sax_parse(line.begin(), line.end(), &builder))
        return std::nullopt;
    return std::move(builder.root);
}

Json parseErrorReply(std::string_view message)
{
    return Json { { "jsonrpc", "2.0" }, { "id", nullptr }, { "error", Json { { "code", -32700 }, { "message", message } } } };
}

std::string serializeReply(const Json& value)
{
    return writeJson(value);
}

}
