#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda::RuntimeFolder {

bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

std::optional<std::string> privateFolder(bool create)
{
    const std::string uid = std::to_string(::getuid());
    // The session's own folder whenever it exists, so that both sides choose the same one; a
    // folder there that fails the checks is not passed over for the fallback.
    const std::string session = "/run/user/" + uid;
    struct stat info {};
    if (::lstat(session.c_str(), &info) == 0)
        return isPrivateFolder(session) ? std::optional(session) : std::nullopt;
    // Anyone may make a name in /tmp: one made by another user fails the checks and is not used.
    const std::string fallback = "/tmp/pixoranda-" + uid;
    if (create && ::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    return isPrivateFolder(fallback) ? std::optional(fallback) : std::nullopt;
}

}
