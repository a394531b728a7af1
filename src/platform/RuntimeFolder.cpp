#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda::RuntimeFolder {

namespace {

// Why a folder that exists is not private, for the sentence of find().
std::string whyNotPrivate(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return path + " is missing";
    if (!S_ISDIR(info.st_mode))
        return path + " is not a folder";
    if (info.st_uid != ::getuid())
        return path + " belongs to another user";
    return path + " is open to other users";
}

}

bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

std::expected<std::string, std::string> find(bool create)
{
    const std::string uid = std::to_string(::getuid());
    // A helper started without the desktop's environment has no XDG_RUNTIME_DIR; it finds the same
    // folder as the application through the uid, as the login manager names it.
    const char* configured = std::getenv("XDG_RUNTIME_DIR");
    const std::string session = configured && configured[0] == '/' ? std::string(configured) : "/run/user/" + uid;
    if (isPrivateFolder(session))
        return session;
    // Anyone may make a name in /tmp: one made by another user, or opened to others, fails the
    // checks and is not used.
    const std::string fallback = "/tmp/pixoranda-" + uid;
    if (create && ::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        const std::string reason = std::strerror(errno);
        return std::unexpected(whyNotPrivate(session) + ", and " + fallback + " cannot be made (" + reason + ")");
    }
    if (isPrivateFolder(fallback))
        return fallback;
    return std::unexpected(whyNotPrivate(session) + ", and " + whyNotPrivate(fallback));
}

std::optional<std::string> privateFolder(bool create)
{
    std::expected<std::string, std::string> found = find(create);
    return found ? std::optional(std::move(*found)) : std::nullopt;
}

}
