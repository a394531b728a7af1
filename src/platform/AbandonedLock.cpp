#include "platform/AbandonedLock.h"

#include "platform/Log.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

bool removeAbandonedLock(const QString& lockPath)
{
    const QByteArray native = QFile::encodeName(lockPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Holding the flock, nobody else can take the file over meanwhile; it must still be the
        // file at that path (another remover may have replaced it with a live lock).
        struct stat opened { }, named { };
        if (::fstat(fd, &opened) == 0 && ::stat(native.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino)
            removed = ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    if (removed)
        logLine("[Pixoranda] ", QStringLiteral("Removed the lock %1: the process that held it is gone.").arg(lockPath));
    return removed;
}

}
