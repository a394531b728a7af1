#pragma once
// Counts what the file system reports of one file, by inotify on its folder.
#include <QFileInfo>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace pixoranda::test {

class FileEvents final {
public:
    // New versions that land: the file made or renamed over, as the settings are saved (atomically,
    // never in place). A file merely opened for writing and closed again, as the settings do to
    // lock it, is not counted.
    static constexpr std::uint32_t writes = IN_CREATE | IN_MOVED_TO;
    // Every opening of the file, to read or to write.
    static constexpr std::uint32_t opens = IN_OPEN;

    FileEvents(const QString& path, std::uint32_t events)
        : m_name(QFileInfo(path).fileName().toStdString())
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(), events) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~FileEvents()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    bool watching() const { return m_fd >= 0; }
    // The events reported since the counter was made.
    int count()
    {
        alignas(inotify_event) std::array<char, 8192> buffer;
        for (ssize_t length; m_fd >= 0 && (length = read(m_fd, buffer.data(), buffer.size())) > 0;) {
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
