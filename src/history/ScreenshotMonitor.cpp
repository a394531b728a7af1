#include "history/ScreenshotMonitor.h"

#include "history/FileStamp.h"
#include "history/PictureDecoder.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotLibrary.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadStart.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <malloc.h>
#include <tuple>
#include <unordered_set>
#include <unistd.h>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;
using Clock = std::chrono::steady_clock;

constexpr uint32_t folderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM
    | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t settingsEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
// File times come from a coarser clock than the one read here, and an event may wait unread for a
// moment: a mark this much early still finds every file that came after it.
constexpr std::int64_t markMargin = 1'000'000'000;
constexpr auto ledgerSaveInterval = std::chrono::seconds(1);
// In a burst the ledger is written at most this share of the time: it lists the whole folder, and
// a folder of tens of thousands of files would otherwise cost more per import the more it holds.
constexpr int ledgerSaveShare = 20;

bool hasImageExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return std::ranges::any_of(ScreenshotMonitor::imageExtensions,
        [&](std::string_view known) { return extension == QLatin1String(known.data(), qsizetype(known.size())); });
}

QString nearestExistingFolder(QString path)
{
    while (!QFileInfo(path).isDir() && path != QLatin1String("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

}

void ScreenshotMonitor::Signals::ring() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

ScreenshotMonitor::Signals::~Signals()
{
    if (wake >= 0)
        ::close(wake);
}

namespace {

ScreenshotLooks::Decode decoderOrDefault(ScreenshotLooks::Decode decode)
{
    if (decode)
        return decode;
    return [](const QByteArray& data) -> std::optional<QImage> {
        std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(data);
        if (!decoded)
            return std::nullopt;
        return std::move(decoded->image);
    };
}

std::int64_t nanoseconds(const QDateTime& date) { return date.toMSecsSinceEpoch() * 1000000; }

std::int64_t wallClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}

ScreenshotMonitor::ScreenshotMonitor(ScreenshotLibrary& library, Options options)
    : m_library(library)
    , m_options(std::move(options))
    , m_setting(m_options.readSetting())
    , m_folderCopy(m_setting.folder)
    , m_ledger(ledgerPath(library.folder()))
    , m_ledgerWriter("Pixoranda.ScreenshotMonitor.ledger")
    , m_looks(std::max(m_options.maxPicturesInFlight, 1), decoderOrDefault(m_options.decode),
          [notices = m_signals] { notices->ring(); })
{
    m_signals->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ScreenshotMonitor::~ScreenshotMonitor()
{
    m_stopping = true;
    if (m_signals->wake >= 0)
        m_signals->ring();
    if (m_thread.joinable())
        m_thread.join();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

QString ScreenshotMonitor::ledgerPath(const QString& libraryFolder)
{
    return libraryFolder + QStringLiteral("/screenshot-folder.json");
}

void ScreenshotMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    // A second early: file times come from a coarser clock than this one.
    m_startedAt = nanoseconds(QDateTime::currentDateTimeUtc().addSecs(-1));
    // The items are the GUI thread's: read here, on it.
    for (const ScreenshotItem& item : m_library.items()) {
        if (item.source != ScreenshotItem::Source::screenshotFolder)
            continue;
        if (!m_lastImport)
            m_lastImport = std::pair { item.originalName.value_or(QString()), nanoseconds(item.date) };
        if (item.originalName && item.bytes)
            m_heldByLibrary.emplace(m_setting.folder + QLatin1Char('/') + *item.originalName, *item.bytes);
    }
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0 || m_signals->wake < 0) {
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Couldn't watch the screenshot folder: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    try {
        m_thread = startThread([this] { run(); });
    } catch (const std::system_error& failure) {
        // Without its thread the monitor watches nothing, but the application goes on.
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Couldn't watch the screenshot folder: ") + QString::fromLocal8Bit(std::strerror(failure.code().value())));
        return;
    }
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
    loadLedger();
    watchFolders();
    catchUp();
    startLooks();
    // What the start found is kept at once, not with the next event's turn.
    saveLedgerWhenDue(false);
    while (!m_stopping) {
        std::optional<Clock::time_point> due = m_reloadDue;
        if (!m_dueChecks.empty())
            due = due ? std::min(*due, m_dueChecks.begin()->first.first) : m_dueChecks.begin()->first.first;
        int timeout = -1;
        if (due)
            timeout = int(std::clamp<std::int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count(), 0, 60000));
        pollfd fds[2] = { { m_inotify, POLLIN, 0 }, { m_signals->wake, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, timeout);
        if (m_stopping)
            break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_signals->wake, &count, sizeof count);
        }
        takeFinishedImports();
        takeFinishedLooks();
        if (ready > 0 && (fds[0].revents & POLLIN))
            readEvents();
        runDueWork();
        startLooks();
        if (m_trimDue && m_inFlight == 0 && m_waitingLooks.empty()) {
            // The burst is over: glibc keeps what the pictures freed in its arenas until asked.
            m_trimDue = false;
            ::malloc_trim(0);
        }
        saveLedgerWhenDue(false);
    }
    saveLedgerWhenDue(true);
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
    const QString watchedBefore = std::exchange(m_watchedFolder, QString());
    if (QFileInfo(folder).isDir()) {
        if (add(folder, folderEvents, [](Watch& watch) { watch.folder = true; }))
            m_watchedFolder = folder;
        else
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
    // Files that came before the watch was set send no event: a desktop's tool makes its folder
    // with the first shot in it, moments before the parent's event brings the watch. (The first
    // watch is followed by the catch-up, which looks further back.)
    if (m_caughtUp && !m_watchedFolder.isEmpty() && m_watchedFolder != watchedBefore)
        lookThroughAgain();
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
                lookThroughAgain();
                continue;
            }
            const auto found = m_watches.find(event->wd);
            if (found == m_watches.end())
                continue;
            const Watch watch = found->second;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            const bool isDirectory = event->mask & IN_ISDIR;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (watch.folder)
                    m_watchedFolder.clear(); // what takes its place is a folder not looked through yet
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
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (!stamp) {
        forget(path);
        // A file of that name that comes later is another file, whatever its size.
        if (m_ledger.forget(path))
            noteLedgerChange();
        return;
    }
    if (m_ledger.holds(path, *stamp))
        return;
    const auto pending = m_pending.find(path);
    schedule(path, stamp->size, pending == m_pending.end() ? 0 : pending->second.attempts);
    // A writer that has closed its file is usually done: the look starts now and is used when the
    // check finds the same size and time (decoding a 5K PNG takes longer than the quiet wait).
    if (writeFinished && stamp->size > 0 && stamp->size <= maxFileBytes && isScreenCaptureName(name, m_setting.namePrefix))
        requestLook(path, m_pending[path]);
}

void ScreenshotMonitor::schedule(const QString& path, std::int64_t size, int attempts)
{
    auto [found, added] = m_pending.try_emplace(path);
    Pending& pending = found->second;
    if (added)
        pending.order = ++m_nextOrder;
    unqueue(pending);
    pending.size = size;
    pending.attempts = attempts;
    pending.due = Clock::now() + m_options.checkDelay;
    pending.checkWaits = false;
    m_dueChecks.emplace(std::pair { pending.due, pending.order }, path);
    pending.queued = true;
}

void ScreenshotMonitor::unqueue(Pending& pending)
{
    if (std::exchange(pending.queued, false))
        m_dueChecks.erase({ pending.due, pending.order });
}

void ScreenshotMonitor::runDueWork()
{
    const Clock::time_point now = Clock::now();
    // Those due now, in the order they came: a check may queue its own path again, for later.
    std::vector<std::pair<std::uint64_t, QString>> due;
    while (!m_dueChecks.empty() && m_dueChecks.begin()->first.first <= now) {
        auto first = m_dueChecks.extract(m_dueChecks.begin());
        if (const auto pending = m_pending.find(first.mapped()); pending != m_pending.end())
            pending->second.queued = false;
        due.emplace_back(first.key().second, std::move(first.mapped()));
    }
    std::ranges::sort(due);
    for (const auto& [order, path] : due)
        check(path);
    if (m_reloadDue && *m_reloadDue <= now) {
        m_reloadDue.reset();
        reloadSetting();
    }
}

void ScreenshotMonitor::check(QString path)
{
    const auto found = m_pending.find(path);
    if (found == m_pending.end())
        return;
    Pending& pending = found->second;
    const QString name = QFileInfo(path).fileName();
    const QString shownName = logSafe(name);
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (!stamp) {
        forget(path);
        return;
    }
    const std::optional<std::int64_t> size = stamp->size;
    const bool lastTry = pending.attempts + 1 >= m_options.maxChecks;
    if (*size <= 0 || *size != pending.size) {
        if (!lastTry) {
            dropLook(pending);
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
        decided(path, *stamp);
        ScreenshotHistoryLog::post(Kind::info, QStringLiteral("Ignored ") + shownName + QStringLiteral(": not a screen capture"));
        return;
    }
    if (*size > maxFileBytes) {
        forget(path);
        decided(path, *stamp);
        ScreenshotHistoryLog::post(Kind::info, QStringLiteral("Ignored ") + shownName + QStringLiteral(": larger than 1 GiB"));
        return;
    }
    // A look of the file as it is now: the one made early when nothing changed since, else a new one.
    if (pending.look == LookState::done && (pending.seen->size != stamp->size || pending.seen->modified != stamp->modified))
        dropLook(pending);
    if (pending.look != LookState::done) {
        requestLook(path, pending);
        pending.checkWaits = true;
        return;
    }
    ScreenshotLooks::Look seen = std::move(*pending.seen);
    const int attempts = pending.attempts;
    const std::uint64_t order = pending.order;
    pending.seen.reset();
    pending.look = LookState::none;
    if (!seen.data) {
        --m_inFlight;
        forget(path);
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Can't read ") + shownName + QStringLiteral(": ") + logSafe(seen.error));
        return;
    }
    if (seen.picture.isNull()) {
        --m_inFlight;
        if (!lastTry) {
            schedule(path, *size, attempts + 1);
            return;
        }
        forget(path);
        ScreenshotHistoryLog::post(Kind::warning, QStringLiteral("Gave up on ") + shownName + QStringLiteral(": doesn't decode yet"));
        return;
    }
    forget(path);
    decided(path, *stamp);
    ScreenshotHistoryLog::post(Kind::screenshotFolder,
        QStringLiteral("Detected %1 after %2 check(s)").arg(shownName, QString::number(attempts + 1)));
    importInOrder(order, { path, *stamp, std::move(*seen.data), std::move(seen.picture) });
}

void ScreenshotMonitor::forget(const QString& path)
{
    const auto found = m_pending.find(path);
    if (found == m_pending.end())
        return;
    unqueue(found->second);
    dropLook(found->second);
    m_pending.erase(found);
}

void ScreenshotMonitor::decided(const QString& path, const FileStamp& stamp)
{
    m_failedImports.erase(path);
    if (m_ledger.decide(path, stamp))
        noteLedgerChange();
}

void ScreenshotMonitor::requestLook(const QString& path, Pending& pending)
{
    if (pending.look == LookState::waiting || pending.look == LookState::running)
        return;
    dropLook(pending); // a look of an older version of the file
    pending.look = LookState::waiting;
    m_waitingLooks[pending.order] = path;
}

void ScreenshotMonitor::dropLook(Pending& pending)
{
    switch (pending.look) {
    case LookState::none: break;
    case LookState::waiting: m_waitingLooks.erase(pending.order); break;
    case LookState::running:
        // Its picture is let go when it finishes under an id nobody has.
        m_runningLooks.erase(pending.lookId);
        m_runningOrders.erase(pending.order);
        break;
    case LookState::done:
        pending.seen.reset();
        --m_inFlight;
        break;
    }
    pending.look = LookState::none;
    pending.lookId = 0;
}

void ScreenshotMonitor::startLooks()
{
    while (m_inFlight < m_options.maxPicturesInFlight && !m_waitingLooks.empty()) {
        const auto first = m_waitingLooks.begin();
        const QString path = first->second;
        m_waitingLooks.erase(first);
        const auto found = m_pending.find(path);
        if (found == m_pending.end() || found->second.look != LookState::waiting)
            continue;
        Pending& pending = found->second;
        pending.look = LookState::running;
        pending.lookId = ++m_nextLookId;
        m_runningLooks.emplace(pending.lookId, path);
        m_runningOrders.insert(pending.order);
        ++m_inFlight;
        m_trimDue = true;
        m_looks.look(pending.lookId, path, pending.size);
    }
}

void ScreenshotMonitor::takeFinishedLooks()
{
    for (auto& [id, seen] : m_looks.takeFinished()) {
        const auto running = m_runningLooks.find(id);
        const auto found = running == m_runningLooks.end() ? m_pending.end() : m_pending.find(running->second);
        if (found == m_pending.end() || found->second.look != LookState::running || found->second.lookId != id) {
            --m_inFlight; // nobody waits for it any more
            continue;
        }
        Pending& pending = found->second;
        m_runningLooks.erase(running);
        m_runningOrders.erase(pending.order);
        pending.look = LookState::done;
        pending.seen = std::move(seen);
        if (pending.checkWaits)
            check(found->first);
    }
    releaseReady();
}

void ScreenshotMonitor::takeFinishedImports()
{
    const int done = m_signals->importsDone.exchange(0);
    m_inFlight -= done;
    for (int i = 0; i < done && !m_handedOver.empty(); ++i)
        m_handedOver.pop_front();
    std::vector<QString> failed;
    std::vector<Imported> imported;
    {
        std::lock_guard lock(m_signals->mutex);
        failed.swap(m_signals->failedImports);
        imported.swap(m_signals->imported);
    }
    for (const auto& [path, stamp, fingerprint] : imported)
        if (m_ledger.setFingerprint(path, stamp, fingerprint))
            noteLedgerChange();
    // Not decided after all: a later start (or a later change of the file) tries it again.
    for (const QString& path : failed) {
        m_ledger.forget(path);
        noteLedgerChange();
        if (const std::optional<FileStamp> stamp = fileStamp(path))
            m_failedImports[path] = stamp->latestChange();
    }
}

void ScreenshotMonitor::importInOrder(std::uint64_t order, Ready ready)
{
    m_ready.emplace(order, std::move(ready));
    releaseReady();
}

void ScreenshotMonitor::releaseReady()
{
    while (!m_ready.empty()) {
        const auto first = m_ready.begin();
        // An earlier file whose look is running goes first; one still waiting for a look does not
        // hold the others up, as that could wait for the very places they hold.
        if (!m_runningOrders.empty() && *m_runningOrders.begin() < first->first)
            return;
        m_handedOver.push_back(first->second.path);
        auto import = std::make_shared<Ready>(std::move(first->second));
        m_ready.erase(first);
        ScreenshotLibrary* library = &m_library;
        library->queue().async([library, import, notices = m_signals] {
            {
                // Moved out, so that the bytes and the picture are freed before the place is.
                const Ready picture = std::exchange(*import, {});
                const QString name = QFileInfo(picture.path).fileName();
                const ScreenshotLibrary::ImportResult result = library->importData(picture.data, QFileInfo(name).suffix(),
                    ScreenshotItem::Source::screenshotFolder, name, picture.picture);
                // What is no picture stays so; a save that failed (a full disk) may work later.
                if (result.outcome == ScreenshotLibrary::ImportResult::Outcome::failed && result.reason != QLatin1String("not an image")) {
                    std::lock_guard lock(notices->mutex);
                    notices->failedImports.push_back(picture.path);
                } else if (result.item) {
                    std::lock_guard lock(notices->mutex);
                    notices->imported.push_back({ picture.path, picture.stamp, ScreenshotFolderLedger::fingerprintOf(result.item->sha256) });
                }
            }
            ++notices->importsDone;
            notices->ring();
        });
    }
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

void ScreenshotMonitor::rescanFolder(std::int64_t sinceNanoseconds, const QString& skipName)
{
    // What the ledger knows as it is stays known, whatever its owner or permissions; of the rest,
    // what changed since the moment given is new, and what is older was there before it and is
    // known from now on. Files in hand, or whose import is to be tried again, are left to that.
    m_ledger.useFolder(m_setting.folder);
    const auto candidate = [](const QString& name) { return !name.startsWith(QLatin1Char('.')) && hasImageExtension(name); };
    std::expected<FolderListing, int> listing = m_options.listFolder(m_setting.folder, candidate);
    const QString shownFolder = logSafe(m_setting.folder);
    if (!listing) {
        const int error = listing.error();
        if (error == ENOENT || error == ENOTDIR)
            folderUnlisted(QStringLiteral("Screenshot folder missing: %1 (what was known of it is kept until it is back)").arg(shownFolder), false);
        else
            folderUnlisted(QStringLiteral("Screenshot folder unreadable: %1 (%2; what was known of it is kept)")
                               .arg(shownFolder, QString::fromLocal8Bit(std::strerror(error))),
                true);
        return;
    }
    // A folder that held pictures and now lists none is a disk not there yet, more likely than one
    // emptied: nothing is taken for gone until the folder lists something again.
    if (listing->files.empty() && m_ledger.size() > 0) {
        folderUnlisted(QStringLiteral("Screenshot folder empty: %1 (the %2 file(s) known in it are kept)")
                           .arg(shownFolder, QString::number(m_ledger.size())),
            false);
        return;
    }
    m_folderListed = true;
    m_unlistedTold = false;
    // Only the folder that was listed before tells what went: the names missing from another one
    // (made afresh, or standing in for a disk that is away) say nothing of its files.
    const bool sameFolder = m_ledger.folderIdentity() == listing->folder;
    bool changed = !sameFolder;
    m_ledger.setFolderIdentity(listing->folder);
    // In the order they came, so that the library takes them in that order.
    struct Found {
        std::int64_t arrived;
        QString name;
        bool operator<(const Found& other) const { return std::tie(arrived, name) < std::tie(other.arrived, other.name); }
    };
    std::vector<Found> found;
    std::unordered_set<QString> names;
    const QString inFolder = m_setting.folder + QLatin1Char('/');
    for (auto& [name, stamp] : listing->files) {
        const QString path = inFolder + name;
        names.insert(name);
        if (m_pending.contains(path) || m_failedImports.contains(path) || isKnown(path, stamp, changed))
            continue;
        // The library holds it already (its import was written, the ledger's entry was not yet).
        const auto held = m_heldByLibrary.find(path);
        const bool inLibrary = held != m_heldByLibrary.end() && held->second == stamp.size && !m_ledger.hasEntry(path);
        if (name == skipName || inLibrary || stamp.latestChange() < sinceNanoseconds)
            changed |= m_ledger.decide(path, stamp);
        else
            found.push_back({ stamp.latestChange(), name });
    }
    if (sameFolder)
        changed |= m_ledger.listed(names);
    if (changed)
        noteLedgerChange();
    std::sort(found.begin(), found.end());
    for (const Found& file : found)
        handleFileEvent(file.name, false, true);
}

bool ScreenshotMonitor::isKnown(const QString& path, const FileStamp& stamp, bool& changed)
{
    const ScreenshotFolderLedger::Entry* entry = m_ledger.entry(path);
    switch (m_ledger.knows(path, stamp)) {
    case ScreenshotFolderLedger::Knows::nothing:
        return false;
    case ScreenshotFolderLedger::Knows::file:
        // An older version kept no time: the one it has now is the file's from here on.
        if (!entry->modified)
            changed |= m_ledger.decide(path, stamp);
        return true;
    case ScreenshotFolderLedger::Knows::earlierTime:
        break;
    }
    // Its time moved at the same size: a touch leaves the bytes the library took, another picture
    // put in its place does not. Only a file that was imported has a fingerprint to tell.
    if (!entry->fingerprint)
        return false;
    std::optional<QString> fingerprint = entry->fingerprint;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ScreenshotFolderLedger::fingerprintOfBytes(file.readAll()) != *fingerprint)
        return false;
    changed |= m_ledger.decide(path, stamp, std::move(fingerprint));
    return true;
}

void ScreenshotMonitor::folderUnlisted(const QString& line, bool warning)
{
    m_folderListed = false;
    if (!std::exchange(m_unlistedTold, true))
        ScreenshotHistoryLog::post(warning ? Kind::warning : Kind::info, line);
}

void ScreenshotMonitor::lookThroughAgain()
{
    // A folder not listed since the start is looked through as the start would have, from the mark.
    if (m_folderListed)
        rescanFolder(m_startedAt);
    else
        catchUp();
}

void ScreenshotMonitor::catchUp()
{
    // What came into the folder while no monitor watched it: what the ledger does not know at its
    // present size and whose entry changed since the last moment everything had been dealt with.
    // A copy or a move into the folder sets the change time, whatever modification time it brings;
    // a file the ledger knows stays known whatever a chmod, a chown or a move out and back do to it.
    m_caughtUp = true;
    const std::optional<std::int64_t> until = m_ledger.dealtWithUntil(m_setting.folder);
    // A mark ahead of the clock means the clock was set back since: it proves nothing.
    if (until && *until <= wallClockNow()) {
        rescanFolder(*until);
        return;
    }
    catchUpWithoutLedger();
}

void ScreenshotMonitor::catchUpWithoutLedger()
{
    // No mark for this folder (a first start, a ledger damaged or written for another folder):
    // shots reach the library in the order their files came, so what came after the library's
    // newest shot from the folder is what a kill can have left (the library turns away what it
    // holds already). Without one, what came while the watch was being set up.
    if (!m_lastImport) {
        rescanFolder(m_startedAt);
        return;
    }
    const auto& [name, imported] = *m_lastImport;
    const std::optional<FileStamp> last = name.isEmpty() ? std::nullopt : fileStamp(m_setting.folder + QLatin1Char('/') + name);
    rescanFolder(last ? last->modified : imported, name);
}

void ScreenshotMonitor::loadLedger()
{
    QString problem;
    if (m_ledger.load(problem) == ScreenshotFolderLedger::Loaded::damaged)
        ScreenshotHistoryLog::post(Kind::warning,
            QStringLiteral("Couldn't read what was decided about the screenshot folder (") + logSafe(problem)
                + QStringLiteral("); looking through it as a first start would"));
}

bool ScreenshotMonitor::nothingInHand() const
{
    return m_pending.empty() && m_waitingLooks.empty() && m_ready.empty() && m_handedOver.empty() && m_inFlight == 0;
}

void ScreenshotMonitor::saveLedgerWhenDue(bool stopping)
{
    if (nothingInHand()) {
        if (!m_ledgerChangedAt && (m_markSaved || !m_folderListed))
            return;
        // Without a listing the mark stays where it was.
        if (!m_folderListed) {
            saveLedger();
            return;
        }
        // Everything that came before this moment is dealt with, unless its event still waits to
        // be read: then the loop reads it first and comes back.
        const std::int64_t dealtWith = wallClockNow();
        pollfd events { m_inotify, POLLIN, 0 };
        if (!stopping && ::poll(&events, 1, 0) > 0)
            return;
        std::int64_t mark = dealtWith - markMargin;
        const QString inFolder = m_setting.folder + QLatin1Char('/');
        for (const auto& [path, changed] : m_failedImports)
            if (path.startsWith(inFolder))
                mark = std::min(mark, changed);
        m_ledger.setDealtWithUntil(m_setting.folder, mark);
        m_markSaved = true;
        saveLedger();
        return;
    }
    // In a long burst, what is written by then is kept every so often; a single screenshot's
    // import is done long before, and its ledger is written once nothing is in hand.
    if (m_ledgerChangedAt && (stopping || std::chrono::steady_clock::now() - *m_ledgerChangedAt >= m_burstSaveInterval))
        saveLedger();
}

void ScreenshotMonitor::noteLedgerChange()
{
    if (!m_ledgerChangedAt)
        m_ledgerChangedAt = std::chrono::steady_clock::now();
}

void ScreenshotMonitor::saveLedger()
{
    // A ledger that may lack files of the folder is no evidence without the mark it had: a later
    // start would take what it lacks for new.
    if (!m_folderListed && !m_ledger.dealtWithUntil(m_setting.folder))
        return;
    // A decision whose import is still on its way is left out: a kill before the library has
    // written it must find the file new again.
    std::unordered_set<QString> unwritten(m_handedOver.begin(), m_handedOver.end());
    for (const auto& [order, ready] : m_ready)
        unwritten.insert(ready.path);
    const auto began = std::chrono::steady_clock::now();
    QByteArray contents = m_ledger.contents(unwritten);
    m_burstSaveInterval = std::max<std::chrono::steady_clock::duration>(ledgerSaveInterval,
        (std::chrono::steady_clock::now() - began) * ledgerSaveShare);
    m_ledgerChangedAt.reset();
    // Written on a thread of its own: the flush to disk must not hold up the next file's events.
    m_ledgerWriter.async([path = m_ledger.path(), contents = std::move(contents), warned = m_ledgerWarned] {
        const auto written = ScreenshotFolderLedger::write(path, contents);
        if (!written && !warned->exchange(true))
            ScreenshotHistoryLog::post(Kind::warning,
                QStringLiteral("Couldn't keep what was decided about the screenshot folder: ") + logSafe(written.error()));
    });
}

}
