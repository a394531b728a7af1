#pragma once
#include "history/ScreenshotItem.h"
#include "history/ScreenshotRetention.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pixoranda {

class SerialQueue;

// The most a library keeps: 100 shots and 1 GiB.
struct ScreenshotLibraryLimits {
    int maxItems = 100;
    std::int64_t maxBytes = std::int64_t(1) << 30;
};

// The store behind the screenshot history: recent screenshots as picture files in a private folder
// with an index ("index.json"), never the same bytes twice, pruned by age (the user's retention), by
// count and by total size. Its state belongs to one serial queue; the GUI thread sees a copy of the
// list that the library publishes after every change.
//
// A picture and the index that lists it are written so that a kill at any moment leaves an index
// that parses and lists only complete pictures: the picture is written aside and flushed, the index
// is saved with it, and only then is the picture renamed into place. Leftovers of a kill (temporary
// files, entries whose picture never arrived) go at the next launch.
//
// Freeing a large file's blocks takes most of a millisecond, so removed files are first moved into a
// ".trash" folder beside them (a rename costs a few microseconds) and deleted there by a second
// thread; a launch empties what a kill left in it.
//
// The shots an import pushes past the limits are set aside under a hidden name (".held-" and their
// own) until the index that no longer lists them is saved, and put back when it cannot be: a full
// disk fails the import, never the shots kept. A launch puts back what a kill left set aside and
// the index still lists.
//
// A damaged index is kept in the folder ("index.json.bad", then "index.json.bad.2" and on), and the
// history is rebuilt from its whole entries and the shots' pictures it no longer names, so that one
// bad byte does not empty it.
class ScreenshotLibrary final {
public:
    using Clock = std::function<QDateTime()>;

    struct ImportResult {
        enum class Outcome { added, duplicate, failed };
        Outcome outcome = Outcome::failed;
        std::optional<ScreenshotItem> item; // the new item, or the one already held
        QString reason;                     // failed: "not an image" or what the file system said
    };

    using Limits = ScreenshotLibraryLimits;

    // Where the library keeps its pictures: $XDG_DATA_HOME/Pixoranda/History (not created here).
    static QString defaultFolder();
    // Where thumbnails are kept: $XDG_CACHE_HOME/Pixoranda/History.
    static QString defaultThumbnailFolder();

    // Loads and cleans the index on the queue before returning, so `items` is ready at once.
    ScreenshotLibrary(QString folder, ScreenshotRetention retention, Clock now = &QDateTime::currentDateTime,
        QString thumbnailFolder = defaultThumbnailFolder(), Limits limits = {});
    ~ScreenshotLibrary(); // runs what is queued first
    ScreenshotLibrary(const ScreenshotLibrary&) = delete;
    ScreenshotLibrary& operator=(const ScreenshotLibrary&) = delete;

    const QString& folder() const { return m_folder; }
    const Limits& limits() const { return m_limits; }
    SerialQueue& queue() const { return *m_queue; }
    // Returns once the queue and the deletion of removed files behind it are idle.
    void waitUntilIdle() const;

    // GUI thread: the list as of the latest publication, newest first, and the hook called after
    // each publication.
    const std::vector<ScreenshotItem>& items() const { return m_items; }
    std::function<void()> onChange;

    // Any thread; each queues its work and returns at once. Completions run on the queue.
    void addCapture(const QImage& image, const QString& originalName, double scale);
    void deleteItem(const ScreenshotItem& item, std::function<void()> completion = {});
    void clear(std::function<void(int removed)> completion = {});
    void setRetention(ScreenshotRetention retention);
    void runCleanup(const QString& reason, std::function<void(int removed)> completion = {});

    // Any thread; they read only the folders. PNG bytes of an item for pasting (a PNG file as it
    // is, any other format re-encoded), and a thumbnail at most `maxPixelSize` on its longer side.
    std::optional<QByteArray> pngData(const ScreenshotItem& item) const;
    std::optional<QImage> thumbnail(const ScreenshotItem& item, int maxPixelSize) const;
    // How often a picture file was opened for reading (thumbnails and pasting), for tests.
    int picturesRead() const { return m_picturesRead.load(); }

    // On the queue only (anything else stops the process). `decoded`, when the caller has the
    // picture in hand (whole, or already reduced to at least the large thumbnail's size), makes the
    // thumbnails before the import returns, without decoding the file again; nothing keeps it after.
    ImportResult importData(const QByteArray& data, const QString& ext, ScreenshotItem::Source source,
        const std::optional<QString>& originalName, const QImage& decoded = QImage());
    int cleanup(const QString& reason, bool persist);

    // Crash tests stop the process at the boundaries of an import; called on the queue.
    enum class ImportStep { hashed, pictureStaged, indexStaged, indexSaved, pictureCommitted, folderSynced, thumbnailStaged };
    std::function<void(ImportStep)> importStepHook;

    // The sizes the panel asks for, made ahead from the picture in hand.
    static constexpr int smallThumbnail = 160;
    static constexpr int largeThumbnail = 1400;

private:
    // What the limits take from the list, oldest last, and what they leave.
    struct Pruning {
        std::vector<ScreenshotItem> removed;
        int left = 0;
        std::int64_t total = 0;
    };

    void requireQueue(const char* operation) const;
    void load();
    // Takes the pictures of the folder that no item names into the list, by the time in their names.
    void adoptUnlistedPictures();
    // Moves a damaged index aside under the first free name of "index.json.bad", "index.json.bad.2", …
    // and returns that name, or why it could not.
    std::expected<QString, QString> keepDamagedIndex(const QString& indexPath) const;
    // Puts back the held pictures the index lists (all of them when `listed` is none), drops the rest.
    void recoverHeldPictures(const std::unordered_set<QString>* listed);
    void loadAndClean();
    std::expected<void, QString> save();
    void saveOrWarn();
    void publish();
    void removeFiles(const std::vector<ScreenshotItem>& items);
    Pruning pruning() const;
    void logCleanup(const QString& reason, const Pruning& pruning) const;
    void forget(const std::vector<ScreenshotItem>& items);
    // Moves the items' pictures (set aside, for the names given) and thumbnails into the trash.
    void trashPicturesAndThumbnails(const std::vector<ScreenshotItem>& items, const std::vector<QString>& held);
    // Sets the items' pictures aside and returns the names moved; putBack undoes it.
    std::vector<QString> holdPictures(const std::vector<ScreenshotItem>& items) const;
    void putBack(const std::vector<QString>& held) const;
    // Moves a file of the folder into the trash folder of `trashOwner` (the history or the cache).
    void moveToTrash(const QString& folder, const QString& name, const QString& trashOwner) const;
    static QString trashFolder(const QString& folder);
    static QString heldPrefix() { return QStringLiteral(".held-"); }
    static QString heldName(const QString& name);
    void emptyTrashLater() const;
    void removeThumbnailLeftovers() const;
    std::int64_t byteSize(const ScreenshotItem& item) const;
    void reachStep(ImportStep step) const;
    std::optional<ImportResult> restoreMissingPicture(const ScreenshotItem& held, const QByteArray& data);
    void makeThumbnails(const QString& sha256, const QImage& image) const;
    void storeThumbnail(const QString& sha256, int maxPixelSize, const QImage& thumbnail) const;
    // Every file the cache may hold for a hash, and the ones to try for a size.
    std::vector<QString> thumbnailPaths(const QString& sha256) const;
    std::vector<QString> thumbnailPaths(const QString& sha256, int maxPixelSize) const;
    QString picturePath(const QString& file) const;
    static bool isRegularFile(const QString& path); // not a symbolic link
    std::optional<QByteArray> readPicture(const QString& file) const;
    static std::optional<QByteArray> readRegularFile(const QString& path);

    QString m_folder;
    QString m_thumbnailFolder;
    Limits m_limits;
    Clock m_now;
    ScreenshotRetention m_retention;
    // A damaged index that could not be kept aside stays in place: this run keeps the history in
    // memory only and never saves over it.
    bool m_indexLeftInPlace = false;
    std::vector<ScreenshotItem> m_queueItems;
    std::unordered_map<QString, ScreenshotItem> m_hashes;
    std::vector<ScreenshotItem> m_items;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    mutable std::atomic<int> m_picturesRead { 0 };
    std::unique_ptr<SerialQueue> m_trashQueue;
    std::unique_ptr<SerialQueue> m_queue; // last, so it stops before the state it works on goes
};

}
