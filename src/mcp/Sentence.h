#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace pixoranda {

// The pieces of an error sentence joined, for messages with inserted values.
inline std::string sentence(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

}
