#pragma once
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/vfs.h>

namespace pixoranda::test {

// A tmpfs of its own (a size in the options makes a full disk at will) over a fresh folder, in a
// mount namespace of the calling thread alone: the threads it starts from then on see it too, the
// rest of the machine never does. Needs root; `mounted()` says whether it worked.
class ScratchMount final {
public:
    explicit ScratchMount(const QString& options)
    {
        static const bool isolated = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        m_path = m_folder.path();
        m_mounted = isolated
            && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.toLatin1().constData()) == 0;
    }
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& path() const { return m_path; }
    bool remountReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Whether the pool's workers see the mount: a pool thread started before the namespace was made
    // would still see the plain folder.
    bool seenByWorkers() const
    {
        if (!m_mounted)
            return false;
        bool tmpfs = false;
        QThreadPool::globalInstance()->start([&] {
            struct statfs info {};
            tmpfs = ::statfs(QFile::encodeName(m_path).constData(), &info) == 0 && info.f_type == TMPFS_MAGIC;
        });
        QThreadPool::globalInstance()->waitForDone();
        return tmpfs;
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_mounted = false;
};

}
