#pragma once
// Counts how many times a new version of a file lands, as the file system reports it: the file
// made or renamed over, as the settings are saved (atomically, never written in place). A file
// merely opened for writing and closed again, as the settings do to lock it, is not counted.
#include <QFileInfo>
#include <QString>
#include <array>
#include <sys/inotify.h>
#include <unistd.h>

namespace pixoranda::test {

class FileWrites final {
public:
    explicit FileWrites(const QString& path)
        : m_name(QFileInfo(path).fileName().toStdString())
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool watching() const { return m_fd >= 0; }
    // The writes reported since the counter was made.
    int count()
    {
        alignas(inotify_event) std::array<char, 8192> buffer;
        for (ssize_t length; (length = read(m_fd, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len && m_name == event->name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd;
    int m_count = 0;
};

}
