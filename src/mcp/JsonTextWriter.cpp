/*
 * Appends JSON text to the caller's string while keeping a stack of the open containers. Keys and
 * array elements go through startItem, which puts the comma and line break in front; a value after
 * a key skips that, since the key has already done it. A key must be followed by one value or
 * container before the next key or the closing bracket.
 */
#include "mcp/JsonTextWriter.h"

#include "mcp/JsonWriter.h"

#include <cassert>
#include <charconv>

namespace pixoranda {

void JsonTextWriter::beforeItem()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A value outside all containers gets no separator.
    if (m_levels.empty())
        return;
    assert(!m_levels.back().isObject && "an object's values come after their keys");
    startItem();
}

// The comma after the container's last item and the new line of the next.
void JsonTextWriter::startItem()
{
    Level& level = m_levels.back();
    if (!level.empty)
        m_out.push_back(',');
    level.empty = false;
    if (m_indent >= 0) {
        m_out.push_back('\n');
        m_out.append(size_t(m_indent) * m_levels.size(), ' ');
    }
}

void JsonTextWriter::key(std::string_view name)
{
    assert(!m_levels.empty() && m_levels.back().isObject && !m_afterKey);
    // Only the assertion reads this in a release build, hence the attribute. The comparison is
    // strict, so a repeated key fails it too.
    [[maybe_unused]] Level& level = m_levels.back();
    // A tree sorts its keys: so must we, or the text would differ from every other result's.
    assert((level.empty || level.lastKey < name) && "keys in sorted order");
#ifndef NDEBUG
    level.lastKey = name;
#endif
    startItem();
    appendJsonString(m_out, name);
    m_out += m_indent >= 0 ? ": " : ":";
    m_afterKey = true;
}

void JsonTextWriter::open(char bracket, bool isObject)
{
    beforeItem();
    m_out.push_back(bracket);
    m_levels.push_back(Level { isObject, true, {} });
}

void JsonTextWriter::close(char bracket)
{
    assert(!m_levels.empty() && !m_afterKey);
    // Read before the pop destroys the level; an empty container closes on the same line, as {} or
    // [].
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty && m_indent >= 0) {
        m_out.push_back('\n');
        m_out.append(size_t(m_indent) * m_levels.size(), ' ');
    }
    m_out.push_back(bracket);
}

void JsonTextWriter::beginObject() { open('{', true); }
void JsonTextWriter::endObject() { close('}'); }
void JsonTextWriter::beginArray() { open('[', false); }
void JsonTextWriter::endArray() { close(']'); }

void JsonTextWriter::value(std::string_view text)
{
    beforeItem();
    appendJsonString(m_out, text);
}

void JsonTextWriter::value(bool flag)
{
    beforeItem();
    m_out += flag ? "true" : "false";
}

void JsonTextWriter::value(const Json& json)
{
    beforeItem();
    // Passing the number of open containers makes the lines of a nested tree continue the
    // indentation around it.
    appendJsonAt(m_out, json, m_indent, int(m_levels.size()));
}

void JsonTextWriter::writeInteger(std::int64_t number)
{
    beforeItem();
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room.
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

void JsonTextWriter::writeUnsigned(std::uint64_t number)
{
    beforeItem();
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}
