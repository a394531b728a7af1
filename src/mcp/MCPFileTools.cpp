/*
 * Brings picture files from disk into the server: openImage turns one file into a new session, and
 * recentImages lists the newest pictures in the allowed folders. The listing gathers each folder's
 * files through picturesIn, merges them, sorts by time and cuts the result to the limit. A folder
 * that can't be read just adds nothing, while openImage throws MCPOperationError for a missing
 * path or an undecodable picture.
 */
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolArguments.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

constexpr std::int64_t defaultRecentLimit = 15;
constexpr std::int64_t largestRecentLimit = 50;
constexpr std::array<std::string_view, 7> recentExtensions { "png", "jpg", "jpeg", "heic", "tiff", "tif", "gif" };

struct RecentImage {
    // Points into the folder list of recentImages, which must outlive the rows and stay
    // unmodified.
    const QString* folder = nullptr;
    std::string name; // as the file system holds it
    qint64 modified = 0; // seconds since the epoch
};

bool hasRecentExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".png" is refused while "photo.PNG"
    // passes as "png".
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string extension(name.substr(dot + 1));
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would give as plain char.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::ranges::find(recentExtensions, extension) != recentExtensions.end();
}

// The folder's own picture files, in name order: regular files only (a link could lead anywhere),
// never hidden ones, never what lies in subfolders. A folder that cannot be read gives none.
std::vector<RecentImage> picturesIn(const QString& folder)
{
    std::vector<RecentImage> found;
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return found;
    DIR* listing = ::fdopendir(descriptor);
    // fdopendir takes over the descriptor only when it succeeds. After that closedir closes it, so
    // it must not be closed separately.
    if (!listing) {
        ::close(descriptor);
        return found;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.' || !hasRecentExtension(entry->d_name))
            continue;
        struct stat facts {};
        // The name is resolved against the open folder, so the check stays with this folder even
        // if its path is renamed meanwhile.
        if (::fstatat(descriptor, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(facts.st_mode))
            continue;
        found.push_back({ &folder, entry->d_name, qint64(facts.st_mtim.tv_sec) });
    }
    ::closedir(listing);
    std::ranges::sort(found, {}, &RecentImage::name);
    return found;
}

}

Json MCPServer::openImage(const Json& arguments)
{
    const std::optional<std::string> path = argString("path", arguments);
    if (!path)
        throw MCPOperationError("Needs \"path\".");
    // `file` must live until the capture is read, because the path under /proc/self/fd works only
    // while its descriptor is open.
    const PictureFile file = MCPOperations::loadImageFile(QString::fromStdString(*path));
    const QString name = QFileInfo(file.path()).fileName();
    // Read through the descriptor the checks opened: a file swapped in since is not the one read.
    std::optional<Capture> capture = Capture::fromImageFile(file.path(), QStringLiteral("/proc/self/fd/%1").arg(file.descriptor()));
    if (!capture)
        throw MCPOperationError("Couldn't read " + name.toStdString() + " as an image.");
    const MCPSession& session = store.create(std::move(*capture));
    return captureResult(session, "Opened " + name.toStdString() + " (no element info: place marks by position)");
}

Json MCPServer::recentImages(const Json& arguments) const
{
    // Out-of-range limits are pulled in, not refused: 0 becomes 1, and 500 becomes 50.
    const std::int64_t limit = std::clamp<std::int64_t>(argInt("limit", arguments).value_or(defaultRecentLimit), 1, largestRecentLimit);
    const QStringList folders = allowedImageFolders();
    std::vector<RecentImage> images;
    for (const QString& folder : folders)
        std::ranges::move(picturesIn(folder), std::back_inserter(images));
    // Newest first. Times are whole seconds, so ties are common; the stable sort keeps those in
    // folder order, then name order.
    std::ranges::stable_sort(images, std::ranges::greater {}, &RecentImage::modified);
    Json rows = Json::array();
    for (std::size_t i = 0; i < images.size() && std::int64_t(i) < limit; ++i) {
        // The raw name is decoded only here, for the rows that are returned.
        const QString name = QFile::decodeName(QByteArray::fromStdString(images[i].name));
        rows.push_back(Json {
            { "path", (*images[i].folder + u'/' + name).toStdString() },
            { "name", name.toStdString() },
            { "modified", QDateTime::fromSecsSinceEpoch(images[i].modified, Qt::UTC).toString(Qt::ISODate).toStdString() },
        });
    }
    return Json { { "content", Json::array({ textContent(Json { { "images", std::move(rows) } }) }) } };
}

}
