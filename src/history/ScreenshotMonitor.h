#pragma once
#include "history/FileStamp.h"
#include "history/ScreenshotFolderLedger.h"
#include "history/ScreenshotFolderSetting.h"
#include "history/ScreenshotLooks.h"
#include "platform/SerialQueue.h"

#include <QImage>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pixoranda {

class ScreenshotLibrary;

// The waits of the monitor; tests shorten them.
struct ScreenshotMonitorOptions {
    std::chrono::milliseconds checkDelay { 300 };
    std::chrono::milliseconds reloadDelay { 500 };
    int maxChecks = 20;
    // Pictures read, decoded or waiting for the library at once: each may hold a whole decoded
    // screenshot, and a burst must not hold them all.
    int maxPicturesInFlight = 2;
    std::function<ScreenshotFolderSetting()> readSetting = &readScreenshotFolderSetting;
    // The decoder of the pictures found; tests count and slow its calls.
    ScreenshotLooks::Decode decode;
    // How the folder is listed; tests make it fail where the system would not let them.
    ListFolder listFolder = &regularFilesIn;
};

// Brings the screenshots the desktop's screenshot tool saves into the history library. It watches
// the tool's folder (inotify), waits until a new picture has kept the same size for a check delay
// and decodes whole, makes sure its name is a screenshot's, and hands the bytes to the library.
// It also watches the tool's settings, so a new save folder is followed without a restart. All its
// work runs on its own thread ("Pixoranda.ScreenshotMonitor"), which sleeps in poll() until the next
// file event, the next due check or the next finished look.
//
// Files are read and decoded by `ScreenshotLooks`, at most `maxPicturesInFlight` from the start of
// their read until the library has written them, and handed to the library in the order they came,
// with the picture reduced to thumbnail size. When a burst is over the freed memory is given back
// to the system.
//
// What was in the folder is kept in a `ScreenshotFolderLedger` beside the library's index: each
// picture's name, size and modification time, which folder it was, and the moment up to which it
// had dealt with everything that came into the folder. At start it lists the folder and looks only
// at what it does not know as it is and came in since then, whatever modification time a copy
// brought along: a file that was there is no arrival whatever happens to its owner or permissions,
// another picture put in its place is one, a kill in the middle of a burst loses nothing, a shot
// deleted from the history does not come back, and no file is decoded twice. A start that cannot
// list the folder (it is away, unreadable, or an empty folder stands in for it) changes nothing of
// what is known and says so once; the folder is looked through when it is back. A folder whose
// watch is set late (it was made with its first screenshot) is looked through once the watch is
// set.
//
// The checks waiting are kept in the order they are due, and the running looks by id, so that a
// turn of the loop costs the same however many files wait (a restored backup of thousands).
class ScreenshotMonitor final {
public:
    using Options = ScreenshotMonitorOptions;

    static constexpr std::array<std::string_view, 8> imageExtensions { "png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "bmp" };
    static constexpr std::int64_t maxFileBytes = std::int64_t(1) << 30;

    // Where the ledger is kept: beside the index, in the library's folder.
    static QString ledgerPath(const QString& libraryFolder);

    // Reads the setting on the calling thread; nothing is watched before `start`.
    explicit ScreenshotMonitor(ScreenshotLibrary& library, Options options = {});
    ~ScreenshotMonitor(); // stops the thread (only tests ever destroy a monitor)
    ScreenshotMonitor(const ScreenshotMonitor&) = delete;
    ScreenshotMonitor& operator=(const ScreenshotMonitor&) = delete;

    // Starts watching, once.
    void start();

    // Any thread.
    QString saveFolderPath() const;
    int filesRead() const { return m_looks.filesRead(); }

    static bool isScreenCaptureName(const QString& name, const std::optional<QString>& customPrefix);

private:
    enum class LookState { none, waiting, running, done };
    struct Pending {
        std::int64_t size = 0;
        int attempts = 0;
        std::chrono::steady_clock::time_point due;
        bool queued = false; // in m_dueChecks under (due, order)
        std::uint64_t order = 0; // arrival: imports keep this order
        LookState look = LookState::none;
        std::uint64_t lookId = 0;
        std::optional<ScreenshotLooks::Look> seen; // when done
        bool checkWaits = false; // the check is due and waits for the look
    };
    struct Watch {
        QString path;
        bool folder = false;      // the screenshot folder itself
        bool awaitsFolder = false; // the nearest existing parent of a folder not there yet
        bool settings = false;    // a folder holding a watched settings file
    };
    struct Ready {
        QString path;
        FileStamp stamp; // of the bytes read
        QByteArray data;
        QImage picture;
    };
    // The fingerprint of what the library took for a file as it was decided.
    struct Imported {
        QString path;
        FileStamp stamp;
        QString fingerprint;
    };
    // What the library's queue and the looking threads tell the monitor thread; outlives the
    // monitor while imports it handed over are still queued.
    struct Signals {
        int wake = -1;
        std::atomic<int> importsDone { 0 };
        std::mutex mutex; // guards what follows
        std::vector<QString> failedImports; // whose library save failed: to be tried again
        std::vector<Imported> imported;
        void ring() const;
        ~Signals();
    };

    void run();
    void watchFolders();
    void readEvents();
    void handleFileEvent(const QString& name, bool isDirectory, bool writeFinished = false);
    void schedule(const QString& path, std::int64_t size, int attempts);
    void unqueue(Pending& pending);
    void runDueWork();
    void check(QString path); // by value: it may forget the entry that holds the caller's copy
    void decided(const QString& path, const FileStamp& stamp);
    void forget(const QString& path); // no check pending any more
    void reloadSetting();
    void rescanFolder(std::int64_t sinceNanoseconds, const QString& skipName = {});
    // Whether the ledger knows the file as it is; `changed` when that took a new note of it.
    bool isKnown(const QString& path, const FileStamp& stamp, bool& changed);
    void folderUnlisted(const QString& line, bool warning);
    void catchUp();
    void catchUpWithoutLedger();
    void lookThroughAgain(); // the folder may hold what no event told of

    // The ledger: read once the thread runs; written when nothing is in hand any more (with a new
    // mark), else a second after the first change not yet written (longer for a ledger that takes
    // long to write), never with a decision whose import is not written yet. A rescan lists the
    // whole folder into it.
    void loadLedger();
    bool nothingInHand() const;
    void saveLedgerWhenDue(bool stopping);
    void saveLedger();
    void noteLedgerChange();

    // The looks and the pictures in flight.
    void requestLook(const QString& path, Pending& pending);
    void dropLook(Pending& pending);
    void startLooks();
    void takeFinishedLooks();
    void takeFinishedImports();
    void importInOrder(std::uint64_t order, Ready ready);
    void releaseReady();

    ScreenshotLibrary& m_library;
    Options m_options;
    ScreenshotFolderSetting m_setting;
    mutable std::mutex m_folderMutex; // guards the copy of the folder others read
    QString m_folderCopy;
    std::map<QString, Pending> m_pending;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, QString> m_dueChecks; // by due time, then arrival
    std::unordered_map<std::uint64_t, QString> m_runningLooks; // by look id
    std::set<std::uint64_t> m_runningOrders;                    // the arrivals whose look runs
    ScreenshotFolderLedger m_ledger;
    SerialQueue m_ledgerWriter; // outlives the thread that queues the writes
    bool m_markSaved = false;
    std::shared_ptr<std::atomic<bool>> m_ledgerWarned = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::chrono::steady_clock::time_point> m_ledgerChangedAt; // the first change not written
    std::chrono::steady_clock::duration m_burstSaveInterval = std::chrono::seconds(1);
    std::deque<QString> m_handedOver; // to the library, in the order its queue takes them
    // Files whose import failed, by path: their change times. The mark stays before them, so the
    // next start looks at them again.
    std::unordered_map<QString, std::int64_t> m_failedImports;
    // The library's shots from the folder when the monitor started, by path in the folder of then
    // (the library keeps only their names): their byte counts.
    std::unordered_map<QString, std::int64_t> m_heldByLibrary;
    QString m_watchedFolder; // the folder an inotify watch is on, if any
    bool m_caughtUp = false;
    // The latest look through the folder listed it: until then what is known of it stays as it
    // was, the mark too, and the next chance to look goes through it as a start would.
    bool m_folderListed = false;
    bool m_unlistedTold = false;
    std::map<std::uint64_t, QString> m_waitingLooks; // by arrival
    std::map<std::uint64_t, Ready> m_ready;          // decided, by arrival, until the earlier ones are
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_nextLookId = 0;
    int m_inFlight = 0;
    bool m_trimDue = false;
    std::optional<std::chrono::steady_clock::time_point> m_reloadDue;
    std::unordered_map<int, Watch> m_watches;
    QString m_announcedFolder;
    std::int64_t m_startedAt = 0; // nanoseconds since the epoch: what a rescan looks at without a newer mark
    // The library's newest shot from the folder when the monitor started: its name and the time it
    // was taken in (nanoseconds since the epoch).
    std::optional<std::pair<QString, std::int64_t>> m_lastImport;
    int m_inotify = -1;
    std::shared_ptr<Signals> m_signals = std::make_shared<Signals>();
    std::atomic<bool> m_stopping { false };
    bool m_started = false;
    std::thread m_thread;
    ScreenshotLooks m_looks; // last: its threads stop first
};

}
