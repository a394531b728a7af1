#pragma once
#include <exception>
#include <string>

namespace pixoranda {

// A refusal of a tool or an operation: one complete English sentence that names the field and the
// accepted values. The server turns it into an error result whose text is the sentence.
class MCPOperationError final : public std::exception {
public:
    explicit MCPOperationError(std::string description)
        : description(std::move(description))
    {
    }
    const char* what() const noexcept override { return description.c_str(); }

    std::string description;
};

}
