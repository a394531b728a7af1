#include "history/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

namespace pixoranda {

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp { std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
}

}
