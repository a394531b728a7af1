/*
 * Stamps regular files through POSIX calls, either one path at a time or a whole folder through
 * one open descriptor, with both ways ending in stampOf so that their stamps can be compared.
 */
#include "history/FileStamp.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pixoranda {

namespace {

FileStamp stampOf(const struct stat& info)
{
    return FileStamp { std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
}

}

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

std::expected<FolderListing, int> regularFilesIn(const QString& folder, const std::function<bool(const QString&)>& wanted)
{
    // The identity, the listing and each file's stamp all go through this descriptor, so they
    // describe one folder even if another is put at the path meanwhile.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    struct stat self {};
    DIR* dir = ::fstat(fd, &self) == 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    FolderListing listing { { std::uint64_t(self.st_dev), std::uint64_t(self.st_ino) }, {} };
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, and
        // calls in the last round may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // The entry's type, where the file system gives it, spares a look at folders and links.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        QString name = QFile::decodeName(entry->d_name);
        if (!wanted(name))
            continue;
        struct stat info {};
        // A file gone since it was listed is skipped without failing the listing.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        listing.files.emplace_back(std::move(name), stampOf(info));
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        return std::unexpected(error);
    return listing;
}

}
