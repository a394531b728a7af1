#pragma once
#include "model/Json.h"

#include <QByteArray>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixoranda {

// Writes JSON text straight from the caller's values, in exactly the form `writeJson` gives a
// value tree, for results with hundreds of rows, where building the tree and taking it apart
// again would cost more than the text. Keys must come in sorted order, as a tree would list them.
class JsonTextWriter final {
public:
    explicit JsonTextWriter(std::string& out, int indent = 2) : m_out(out), m_indent(indent) { }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(const QByteArray& utf8) { value(std::string_view(utf8.constData(), size_t(utf8.size()))); }
    void value(bool flag);
    void value(std::integral auto number) requires(!std::same_as<decltype(number), bool>)
    {
        if constexpr (std::signed_integral<decltype(number)>)
            writeInteger(std::int64_t(number));
        else
            writeUnsigned(std::uint64_t(number));
    }
    // Any other value (floating-point numbers, small trees) as `writeJson` writes it.
    void value(const Json& json);

    template <typename T> void member(std::string_view name, const T& item)
    {
        key(name);
        value(item);
    }

private:
    struct Level {
        bool isObject = false;
        bool empty = true;
        std::string lastKey;
    };
    void beforeItem();
    void startItem();
    void open(char bracket, bool isObject);
    void close(char bracket);
    void writeInteger(std::int64_t number);
    void writeUnsigned(std::uint64_t number);

    std::string& m_out;
    int m_indent;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

}
