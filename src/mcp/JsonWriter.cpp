/*
 * Walks a Json value recursively and appends its text to one string. Texts take the fastest way
 * that fits them: a text with nothing to escape is copied whole, one with escapes or valid
 * non-ASCII characters is copied in runs between the escapes, and one with broken UTF-8 is handed
 * to the library. Integers are formatted here, floating-point numbers by the library, so the
 * digits match its own dump.
 */
#include "mcp/JsonWriter.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace pixoranda {

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), as the library's own decoder requires.
bool isValidUTF8(const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        std::uint32_t code;
        // Leads 0xc0 and 0xc1 could only begin overlong forms and leads above 0xf4 only code
        // points past U+10FFFF, so they are refused here, as is a stray continuation byte.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: for e2 82 ac the code goes 0x2, 0x82, 0x20ac,
            // the euro sign.
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        // Two-byte forms need no check, as their lead range already excludes overlong ones.
        if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) || (length == 4 && (code < 0x10000 || code > 0x10ffff)))
            return false;
        i += length;
    }
    return true;
}

// Bytes from 0x80 up are not escaped, so the characters of a valid UTF-8 text pass through
// unchanged.
bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The length of the leading run of bytes that are copied as they are: printable ASCII other than
// '"' and '\\'. Eight bytes at a time, since pictures in base64 are megabytes of such bytes.
size_t plainRun(const unsigned char* bytes, size_t size)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        // The XOR turns a matching byte into zero, and subtracting one from a zero byte sets its
        // top bit, which the masks below pick out.
        const std::uint64_t quote = v ^ (ones * '"');
        const std::uint64_t backslash = v ^ (ones * '\\');
        // A borrow can mark a byte above a real hit as well, but never without one, and the loop
        // below finds the exact position.
        const std::uint64_t special = (v & high) | ((v - ones * 0x20) & ~v & high) | ((quote - ones) & ~quote & high)
            | ((backslash - ones) & ~backslash & high);
        if (special)
            break;
    }
    // Locates the special byte within the last word, and handles the final bytes when fewer than
    // eight remain.
    while (i < size && bytes[i] < 0x80 && !needsEscape(bytes[i]))
        ++i;
    return i;
}

void appendString(std::string& out, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    const size_t plain = plainRun(bytes, size);
    if (plain == size) {
        out.reserve(out.size() + size + 2);
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    bool ascii = true;
    for (size_t i = plain; i < size; ++i)
        ascii &= bytes[i] < 0x80;
    // The plain prefix is ASCII, so the check can begin after it without splitting a character.
    // Broken text goes to the library, whose output includes the quotes and puts a replacement
    // character for the bad bytes.
    if (!ascii && !isValidUTF8(bytes + plain, size - plain)) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.push_back('"');
    // Starts at 0, so the first copy also takes the plain prefix: for a"b, the a is copied, the
    // escape is written and run moves to 2, leaving b for the final append.
    size_t run = 0;
    for (size_t i = plain; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (!needsEscape(c))
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escaped[6] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
            out.append(escaped, 6);
        }
        }
    }
    out.append(text, run, size - run);
    out.push_back('"');
}

void newline(std::string& out, int indent, int level)
{
    out.push_back('\n');
    out.append(size_t(indent) * size_t(level), ' ');
}

// Recurses once per nesting level, with level counting the containers around the value: children
// are indented at level + 1, the closing bracket at level.
void append(std::string& out, const Json& value, int indent, int level)
{
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!first)
                out.push_back(',');
            first = false;
            if (indent >= 0)
                newline(out, indent, level + 1);
            appendString(out, key);
            out += indent >= 0 ? ": " : ":";
            append(out, element, indent, level + 1);
        }
        if (indent >= 0)
            newline(out, indent, level);
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            if (indent >= 0)
                newline(out, indent, level + 1);
            append(out, element, indent, level + 1);
        }
        if (indent >= 0)
            newline(out, indent, level);
        out.push_back(']');
        return;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        char digits[24];
        // Values above the signed range are stored unsigned and would come out negative through
        // the signed read.
        const auto end = value.is_number_unsigned() ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
                                                    : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
        out.append(digits, end.ptr);
        return;
    }
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::null:
        out += "null";
        return;
    default:
        // Floating-point numbers in the library's own form (its shortest round-trip digits).
        out += value.dump();
    }
}

}

void appendJson(std::string& out, const Json& value, int indent) { append(out, value, indent, 0); }

void appendJsonAt(std::string& out, const Json& value, int indent, int level) { append(out, value, indent, level); }

void appendJsonString(std::string& out, std::string_view text) { appendString(out, text); }

std::string writeJson(const Json& value, int indent)
{
    std::string out;
    appendJson(out, value, indent);
    return out;
}

}
