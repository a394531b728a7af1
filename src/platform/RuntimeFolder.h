#pragma once
#include <optional>
#include <string>

namespace pixoranda {

// A folder of this user that nobody else may enter, found from the user id alone: where two
// programs of one user meet that share nothing of their environment, such as the running
// application and a helper an assistant started with little more than HOME and PATH.
//
// It is /run/user/UID, which the login manager makes for every session, and where there is
// none, /tmp/pixoranda-UID. Either is used only when it is a directory itself (not a link), owned
// by this user and closed to group and others; otherwise there is no such folder, and nothing is
// changed to make one.
namespace RuntimeFolder {

// The folder, or nothing. With `create`, the fallback in /tmp is made (mode 0700) when missing.
std::optional<std::string> privateFolder(bool create);

// Whether `path` is a directory of this user, not a link, closed to group and others.
bool isPrivateFolder(const std::string& path);

}

}
