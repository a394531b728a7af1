#include "history/FileStamp.h"

#include <QFile>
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

std::vector<std::pair<QString, FileStamp>> regularFilesIn(const QString& folder, const std::function<bool(const QString&)>& wanted)
{
    std::vector<std::pair<QString, FileStamp>> files;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return files;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return files;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // The entry's type, where the file system gives it, spares a look at folders and links.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        QString name = QFile::decodeName(entry->d_name);
        if (!wanted(name))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        files.emplace_back(std::move(name), stampOf(info));
    }
    ::closedir(dir);
    return files;
}

}
