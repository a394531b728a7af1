#pragma once
#include "history/ScreenshotFolderSetting.h"

#include <QImage>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace pixoranda {

class ScreenshotLibrary;

// The waits of the monitor; tests shorten them.
struct ScreenshotMonitorOptions {
    std::chrono::milliseconds checkDelay { 300 };
    std::chrono::milliseconds reloadDelay { 500 };
    int maxChecks = 20;
    std::function<ScreenshotFolderSetting()> readSetting = &readScreenshotFolderSetting;
};

// Brings the screenshots the desktop's screenshot tool saves into the history library. It watches
// the tool's folder (inotify), waits until a new picture has kept the same size for a check delay
// and decodes whole, makes sure its name is a screenshot's, and hands the bytes to the library.
// It also watches the tool's settings, so a new save folder is followed without a restart. All its
// work runs on its own thread ("Pixoranda.ScreenshotMonitor"), which sleeps in poll() until the next
// file event or the next due check.
class ScreenshotMonitor final {
public:
    using Options = ScreenshotMonitorOptions;

    static constexpr std::array<std::string_view, 8> imageExtensions { "png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "bmp" };
    static constexpr std::int64_t maxFileBytes = std::int64_t(1) << 30;

    // Reads the setting on the calling thread; nothing is watched before `start`.
    explicit ScreenshotMonitor(ScreenshotLibrary& library, Options options = {});
    ~ScreenshotMonitor(); // stops the thread (only tests ever destroy a monitor)
    ScreenshotMonitor(const ScreenshotMonitor&) = delete;
    ScreenshotMonitor& operator=(const ScreenshotMonitor&) = delete;

    // Starts watching, once.
    void start();

    // Any thread.
    QString saveFolderPath() const;
    int filesRead() const { return m_filesRead.load(); }

    // Whether a name is a screenshot's: "Screenshot ", "Screen Shot " or "Screenshot_" first, or the
    // tool's custom prefix.
    static bool isScreenCaptureName(const QString& name, const std::optional<QString>& customPrefix);

private:
    struct Pending {
        std::int64_t size = 0;
        int attempts = 0;
        std::chrono::steady_clock::time_point due;
    };
    struct Watch {
        QString path;
        bool folder = false;      // the screenshot folder itself
        bool awaitsFolder = false; // the nearest existing parent of a folder not there yet
        bool settings = false;    // a folder holding a watched settings file
    };

    void run();
    void watchFolders();
    void readEvents();
    void handleFileEvent(const QString& name, bool isDirectory, bool writeFinished = false);
    // What a look at the file gave: its bytes and picture, for the size and time it had.
    struct Look {
        std::int64_t size = -1;
        std::int64_t modified = 0; // nanoseconds
        std::optional<QByteArray> data;
        QString error;
        std::optional<QImage> image;
    };
    Look look(const QString& path, std::int64_t size);
    void schedule(const QString& path, std::int64_t size, int attempts);
    void runDueWork();
    void check(const QString& path);
    void decided(const QString& path, std::int64_t size);
    void forget(const QString& path); // no check pending any more
    void reloadSetting();
    void rescanFolder();
    std::optional<QByteArray> readFile(const QString& path, std::int64_t size, QString& error);

    ScreenshotLibrary& m_library;
    Options m_options;
    ScreenshotFolderSetting m_setting;
    mutable std::mutex m_folderMutex; // guards the copy of the folder others read
    QString m_folderCopy;
    std::map<QString, Pending> m_pending;
    std::unordered_map<QString, std::int64_t> m_handled;
    // A writer that has closed its file is usually done: the look starts then, on a thread of its
    // own, and is used when the check finds the same size and time (decoding a 5K PNG takes longer
    // than the quiet wait).
    std::unordered_map<QString, std::shared_future<Look>> m_earlyLooks;
    std::optional<std::chrono::steady_clock::time_point> m_reloadDue;
    std::unordered_map<int, Watch> m_watches;
    QString m_announcedFolder;
    std::int64_t m_startedAt = 0; // seconds since the epoch, for a rescan after an overflow
    int m_inotify = -1;
    int m_wake = -1;
    std::atomic<int> m_filesRead { 0 };
    std::atomic<bool> m_stopping { false };
    bool m_started = false;
    std::thread m_thread;
};

}
