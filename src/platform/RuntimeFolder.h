#pragma once
#include <expected>
#include <optional>
#include <string>

namespace pixoranda {

// The user's private runtime folder, found the same way by every process of this user: where two
// programs meet that share little of their environment (the running application and a helper an
// assistant started with little more than HOME and PATH), and where what must not outlive a login
// or be seen by others is kept: the one-copy lock when the data folder cannot hold it, the link to
// the agent socket, and that socket itself when the data folder cannot hold it.
//
// It is $XDG_RUNTIME_DIR, else /run/user/UID (which the login manager makes for every session),
// when that exists and is private; else /tmp/pixoranda-UID, made with mode 0700 when missing. A
// folder is private when it is a directory itself (not a link), owned by this user and closed to
// group and others; nothing is ever changed to make one so.
namespace RuntimeFolder {

// The folder, or why there is none (a sentence naming the folders tried). With `create`, the
// fallback in /tmp is made when missing.
std::expected<std::string, std::string> find(bool create);
// The same, without the reason.
std::optional<std::string> privateFolder(bool create);

// Whether `path` is a directory of this user, not a link, closed to group and others.
bool isPrivateFolder(const std::string& path);

}

}
