#pragma once
#include "model/DeviceFrame.h"
#include "platform/SerialQueue.h"
#include "render/LruImageCache.h"

#include <QImage>
#include <QString>
#include <mutex>
#include <optional>

namespace pixoranda {

// The pictures of image marks. Marks are small values that are copied, undone and stored freely;
// the pictures they name by id live here instead: in memory for this process, and as one PNG per
// id in the cache folder's "Images", from which a later run loads them again. Ids are canonical
// upper-case UUID strings; nothing that does not parse as a UUID ever reaches the file system, and
// file names are always built from the parsed UUID, never from the caller's text.
//
// Any thread may store and look up: the two in-memory maps (pictures, and pictures framed in a
// device) each have a lock that is never held while decoding, scaling, drawing or writing. Both are
// bounded by bytes, dropping the least recently used entries; a dropped picture is read back from
// its file, a dropped framed picture drawn again, when asked for again.
class ImageLayerStore final {
public:
    // Pictures: room for a window's twenty layers at their largest (4000 × 4000), so the painter
    // does not read a shown layer's file again, on the GUI thread, for every edit of a window that
    // holds many large ones. Framed pictures are drawn again from those.
    static constexpr qsizetype defaultPictureBudget = qsizetype(20) * 4000 * 4000 * 4;
    static constexpr qsizetype defaultByteBudget = qsizetype(256) << 20;

    // The process-wide store over Paths::cacheFolder() + "/Images", made on first use.
    static ImageLayerStore& shared();

    // Creates the folder when missing (a failure only leaves pictures in memory).
    explicit ImageLayerStore(QString folder, qsizetype pictureBudget = defaultPictureBudget,
        qsizetype framedBudget = defaultByteBudget);

    // Keeps the picture, its longer side capped at 4000 pixels, and writes it to the new id's file
    // atomically. Returns the new id; a failed write is not reported, the picture then stays in
    // memory for the rest of the run and is never dropped. A null picture is not kept.
    QString store(const QImage& picture);
    // The same, with the file written on the store's own worker, so a caller on the GUI thread
    // waits only for the picture to be kept. Until its file exists the picture stays in memory.
    QString storeWritingLater(const QImage& picture);
    // Returns once every file queued by storeWritingLater is written, or has failed.
    void finishWrites();

    // The picture of an id in any letter case; absent for an id that is not a UUID or that no
    // picture is known or stored under.
    std::optional<QImage> image(const QString& id);

    // Deletes every file of the folder last modified more than maxAgeSeconds ago (an unreadable
    // date counts as long ago). Pictures in memory stay.
    void prune(double maxAgeSeconds) const;

    // The picture inside the frame of `device` (its status-bar mode absent meaning `automatic`),
    // drawn once per id, device and mode; the picture itself when there is no device.
    QImage framedImage(const QImage& picture, const QString& id, std::optional<DeviceFrame::Kind> device,
        std::optional<DeviceFrame::StatusBarMode> statusBar);

    const QString& folder() const { return m_folder; }
    // The file a stored picture is written to.
    QString filePath(const QString& canonicalId) const;
    // The bytes of the pictures held in memory.
    qsizetype pictureBytes();

private:
    // Keeps the picture, capped, pinned in memory under a new id; null when there is nothing to keep.
    std::pair<QString, QImage> keep(const QImage& picture);
    void writeFile(const QString& id, const QImage& kept);

    QString m_folder;
    std::mutex m_picturesLock;
    LruImageCache m_pictures;
    std::mutex m_framedLock;
    LruImageCache m_framed;
    SerialQueue m_writer { "Pixoranda.ImageLayerStore" }; // last: its pending writes use the maps
};

// The device frame a picture layer is drawn in: no notch, no scroll, and for a phone a status-bar
// strip sampled from the picture when the mode is `on`, or `automatic` on a picture that is not
// already a phone screenshot (which brings its own status bar). Laptops and tablets get none.
DeviceFrame forImageLayer(DeviceFrame::Kind kind, DeviceFrame::StatusBarMode mode, const QImage& picture);

}
