#include "history/ScreenshotMonitor.h"

#include "history/PictureDecoder.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotLibrary.h"
#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;
using Clock = std::chrono::steady_clock;

constexpr uint32_t folderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM
    | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t settingsEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr size_t handledLimit = 2000;

bool hasImageExtension(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return std::ranges::any_of(ScreenshotMonitor::imageExtensions,
        [&](std::string_view known) { return extension == QLatin1String(known.data(), qsizetype(known.size())); });
}

std::optional<std::int64_t> regularFileSize(const QString& path)
{
    // lstat: a link named like a screenshot is not one, whatever it points at.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_size);
}

QString nearestExistingFolder(QString path)
{
    while (!QFileInfo(path).isDir() && path != QLatin1String("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

}

ScreenshotMonitor::ScreenshotMonitor(ScreenshotLibrary& library, Options options)
    : m_library(library)
    , m_options(std::move(options))
    , m_setting(m_options.readSetting())
    , m_folderCopy(m_setting.folder)
{
}

ScreenshotMonitor::~ScreenshotMonitor()
{
    m_stopping = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    m_earlyLooks.clear(); // waits for looks still running: they use the monitor
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wake >= 0)
        ::close(m_wake);
}

void ScreenshotMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    m_startedAt = QDateTime::currentSecsSinceEpoch();
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotify < 0 || m_wake < 0) {
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Couldn't watch the screenshot folder: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "ScreenshotMonit");
}

QString ScreenshotMonitor::saveFolderPath() const
{
    std::lock_guard lock(m_folderMutex);
    return m_folderCopy;
}

bool ScreenshotMonitor::isScreenCaptureName(const QString& name, const std::optional<QString>& customPrefix)
{
    for (const char* prefix : { "Screenshot ", "Screen Shot ", "Screenshot_" })
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return customPrefix && !customPrefix->isEmpty() && name.startsWith(*customPrefix);
}

void ScreenshotMonitor::run()
{
    watchFolders();
    while (!m_stopping) {
        std::optional<Clock::time_point> due = m_reloadDue;
        for (const auto& [path, pending] : m_pending)
            due = due ? std::min(*due, pending.due) : pending.due;
        int timeout = -1;
        if (due)
            timeout = int(std::max<std::int64_t>(0,
                std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count()));
        pollfd fds[2] = { { m_inotify, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, timeout);
        if (m_stopping)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN))
            readEvents();
        runDueWork();
    }
}

void ScreenshotMonitor::watchFolders()
{
    for (const auto& [descriptor, watch] : m_watches)
        ::inotify_rm_watch(m_inotify, descriptor);
    m_watches.clear();

    auto add = [&](const QString& path, uint32_t mask, auto mark) {
        const int descriptor = ::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), mask | IN_ONLYDIR | IN_MASK_ADD);
        if (descriptor < 0)
            return false;
        Watch& watch = m_watches[descriptor];
        watch.path = path;
        mark(watch);
        return true;
    };
    const QString folder = m_setting.folder;
    if (QFileInfo(folder).isDir()) {
        if (!add(folder, folderEvents, [](Watch& watch) { watch.folder = true; }))
            ScreenshotHistoryLog::post(Kind::warning,
                QStringLiteral("Couldn't watch the screenshot folder: ") + QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        add(nearestExistingFolder(folder), parentEvents, [](Watch& watch) { watch.awaitsFolder = true; });
    }
    for (const QString& file : m_setting.watchedFiles)
        add(nearestExistingFolder(QFileInfo(file).absolutePath()), settingsEvents | IN_CREATE, [](Watch& watch) { watch.settings = true; });
    if (folder != m_announcedFolder) {
        m_announcedFolder = folder;
        ScreenshotHistoryLog::post(Kind::info, QStringLiteral("Watching screenshot folder: ") + logSafe(folder));
    }
}

void ScreenshotMonitor::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool rewatch = false;
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                rescanFolder();
                continue;
            }
            const auto found = m_watches.find(event->wd);
            if (found == m_watches.end())
                continue;
            const Watch watch = found->second;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            const bool isDirectory = event->mask & IN_ISDIR;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                rewatch = true;
                continue;
            }
            if (watch.settings || watch.awaitsFolder) {
                const QString path = watch.path + QLatin1Char('/') + name;
                const bool settingsFile = std::ranges::any_of(m_setting.watchedFiles, [&](const QString& file) {
                    // An atomic rewrite renames a temporary file of a longer name into place.
                    return path == file || file.startsWith(path + QLatin1Char('/')) || path.startsWith(file);
                });
                const bool folderAppeared = watch.awaitsFolder && isDirectory
                    && (m_setting.folder == path || m_setting.folder.startsWith(path + QLatin1Char('/')));
                if (settingsFile || folderAppeared)
                    m_reloadDue = Clock::now() + m_options.reloadDelay;
            }
            if (watch.folder && !name.isEmpty())
                handleFileEvent(name, isDirectory, event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO));
        }
    }
    if (rewatch)
        reloadSetting();
}

void ScreenshotMonitor::handleFileEvent(const QString& name, bool isDirectory, bool writeFinished)
{
    if (isDirectory || name.startsWith(QLatin1Char('.')) || !hasImageExtension(name))
        return;
    const QString path = m_setting.folder + QLatin1Char('/') + name;
    const std::optional<std::int64_t> size = regularFileSize(path);
    if (!size) {
        forget(path);
        return;
    }
    if (const auto handled = m_handled.find(path); handled != m_handled.end() && handled->second == *size)
        return;
    const auto pending = m_pending.find(path);
    schedule(path, *size, pending == m_pending.end() ? 0 : pending->second.attempts);
    if (writeFinished && *size > 0 && *size <= maxFileBytes && isScreenCaptureName(name, m_setting.namePrefix))
        m_earlyLooks[path] = std::async(std::launch::async, [this, path, size = *size] { return look(path, size); }).share();
}

namespace {

std::optional<std::pair<std::int64_t, std::int64_t>> sizeAndTime(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::pair { std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

}

ScreenshotMonitor::Look ScreenshotMonitor::look(const QString& path, std::int64_t size)
{
    Look result;
    if (const auto stamp = sizeAndTime(path)) {
        result.size = stamp->first;
        result.modified = stamp->second;
    }
    result.data = readFile(path, size, result.error);
    if (result.data)
        if (std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(*result.data))
            result.image = std::move(decoded->image);
    return result;
}

void ScreenshotMonitor::schedule(const QString& path, std::int64_t size, int attempts)
{
    m_pending[path] = { size, attempts, Clock::now() + m_options.checkDelay };
}

void ScreenshotMonitor::runDueWork()
{
    const Clock::time_point now = Clock::now();
    std::vector<QString> due;
    for (const auto& [path, pending] : m_pending)
        if (pending.due <= now)
            due.push_back(path);
    for (const QString& path : due)
        check(path);
    if (m_reloadDue && *m_reloadDue <= now) {
        m_reloadDue.reset();
        reloadSetting();
    }
}

void ScreenshotMonitor::check(const QString& path)
{
    const auto found = m_pending.find(path);
    if (found == m_pending.end())
        return;
    const Pending pending = found->second;
    const QString name = QFileInfo(path).fileName();
    const QString shownName = logSafe(name);
    const std::optional<std::int64_t> size = regularFileSize(path);
    if (!size) {
        forget(path);
        return;
    }
    const bool lastTry = pending.attempts + 1 >= m_options.maxChecks;
    if (*size <= 0 || *size != pending.size) {
        if (!lastTry) {
            schedule(path, *size, pending.attempts + 1);
            return;
        }
        forget(path);
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Gave up on ") + shownName + QStringLiteral(": still being written"));
        return;
    }
    // The cheap tests first: the file is not read unless it can be a screenshot the library keeps.
    if (!isScreenCaptureName(name, m_setting.namePrefix)) {
        forget(path);
        decided(path, *size);
        ScreenshotHistoryLog::post(Kind::info, QStringLiteral("Ignored ") + shownName + QStringLiteral(": not a screen capture"));
        return;
    }
    if (*size > maxFileBytes) {
        forget(path);
        decided(path, *size);
        ScreenshotHistoryLog::post(Kind::info, QStringLiteral("Ignored ") + shownName + QStringLiteral(": larger than 1 GiB"));
        return;
    }
    std::optional<Look> seen;
    if (const auto early = m_earlyLooks.find(path); early != m_earlyLooks.end()) {
        Look earlyLook = early->second.get();
        m_earlyLooks.erase(early);
        const auto stamp = sizeAndTime(path);
        if (stamp && earlyLook.size == stamp->first && earlyLook.modified == stamp->second && earlyLook.size == *size)
            seen = std::move(earlyLook);
    }
    if (!seen)
        seen = look(path, *size);
    const std::optional<QByteArray>& data = seen->data;
    if (!data) {
        forget(path);
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Can't read ") + shownName + QStringLiteral(": ") + seen->error);
        return;
    }
    std::optional<QImage>& decoded = seen->image;
    if (!decoded) {
        if (!lastTry) {
            schedule(path, *size, pending.attempts + 1);
            return;
        }
        forget(path);
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Gave up on ") + shownName + QStringLiteral(": doesn't decode yet"));
        return;
    }
    forget(path);
    decided(path, *size);
    ScreenshotHistoryLog::post(Kind::screenshotFolder,
        QStringLiteral("Detected %1 after %2 check(s)").arg(shownName, QString::number(pending.attempts + 1)));
    ScreenshotLibrary* library = &m_library;
    library->queue().async([library, bytes = *data, name, image = std::move(*decoded)] {
        library->importData(bytes, QFileInfo(name).suffix(), ScreenshotItem::Source::screenshotFolder, name, image);
    });
}

void ScreenshotMonitor::forget(const QString& path)
{
    m_pending.erase(path);
    m_earlyLooks.erase(path);
}

void ScreenshotMonitor::decided(const QString& path, std::int64_t size)
{
    m_handled[path] = size;
    if (m_handled.size() > handledLimit)
        m_handled.clear();
}

std::optional<QByteArray> ScreenshotMonitor::readFile(const QString& path, std::int64_t size, QString& error)
{
    ++m_filesRead;
    // Read from the descriptor that was checked: the name is never opened again, so nothing can be
    // swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QByteArray data(qsizetype(std::min<std::int64_t>(info.st_size, size)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    data.truncate(done);
    return data;
}

void ScreenshotMonitor::reloadSetting()
{
    const ScreenshotFolderSetting setting = m_options.readSetting();
    const QString old = m_setting.folder;
    m_setting = setting;
    if (setting.folder != old) {
        ScreenshotHistoryLog::post(Kind::info,
            QStringLiteral("Screenshot folder changed: ") + logSafe(old) + QStringLiteral(" → ") + logSafe(setting.folder));
        std::lock_guard lock(m_folderMutex);
        m_folderCopy = setting.folder;
    }
    // Also when the folder stayed: it, or a settings folder, may have appeared since.
    watchFolders();
}

void ScreenshotMonitor::rescanFolder()
{
    // Events were lost: look again at every picture changed since the monitor started.
    const QFileInfoList entries = QDir(m_setting.folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        if (entry.lastModified().toSecsSinceEpoch() >= m_startedAt)
            handleFileEvent(entry.fileName(), false);
}

}
