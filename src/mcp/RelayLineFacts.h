#pragma once
// What the relay reads of the lines it passes on, without building their values: the id of a
// request the application will answer, and the id of a reply with the sentence of a refusal.
#include "model/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixoranda {

// The id of a request the application answers: a JSON object it can read (within its nesting
// bound) whose id is not null; nothing for notifications and lines it cannot read.
std::optional<Json> answeredRequestId(std::string_view line);

// A JSON object with an id that only the application's nesting bound refuses.
bool isRequestTooDeep(std::string_view line);

// What a reply says of the request it answers. It is read up to its id only: the application
// writes its keys in order, the error and the id before the result, which may be megabytes long.
struct ReplyFacts {
    Json id; // null when it has none
    std::optional<std::string> refusal; // the message of the application's refusal of a client
};

ReplyFacts replyFacts(std::string_view line);

}
