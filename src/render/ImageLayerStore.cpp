/*
 * Keeps pictures under fresh ids in a byte-bounded memory map, with a PNG per id on disk to read
 * them back from. Storing goes through keep, which pins the capped picture in memory, and then
 * writeFile, run at once or on the serial worker, whose second insertion under the same id lifts
 * the pin. Lookups try memory first and then the file; framed versions sit in a second map with
 * its own lock. Pictures pushed out of a map are collected under its lock and released after it.
 */
#include "render/ImageLayerStore.h"

#include "model/Json.h"
#include "model/LoadImageFile.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/PngWriter.h"
#include "render/ImageHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>

namespace pixoranda {

namespace {

std::optional<QString> canonicalId(const QString& id)
{
    // Parsing and printing again gives one spelling per UUID, so ids in different letter case meet
    // the same map key and file name.
    const std::optional<QUuid> uuid = parseUuid(id.toStdString());
    if (!uuid)
        return std::nullopt;
    return QString::fromStdString(uuidString(*uuid));
}

// In the one pixel format of the system, so a picture read back from its file is the same as the
// one kept in memory.
QImage cappedPicture(const QImage& picture)
{
    const int longest = std::max(picture.width(), picture.height());
    // With the cap at 4000, an 8000 × 2000 picture gets the factor 0.5 and becomes 4000 × 1000. If
    // the scaling fails, the conversion below keeps the picture at full size.
    if (longest > imageLayerMaxPixelSize)
        if (std::optional<QImage> smaller = resampleImage(picture, double(imageLayerMaxPixelSize) / longest))
            return *smaller;
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Pictures dropped from memory are given back on a pool thread: a large picture's pages take
// milliseconds to give back, which a caller on the GUI thread (a layer being added, a picture looked
// up to be drawn) should not wait for.
void letGo(std::vector<QImage> dropped)
{
    if (dropped.empty())
        return;
    // Clearing frees pixels only where no other QImage still shares them.
    QThreadPool::globalInstance()->start([dropped = std::move(dropped)]() mutable { dropped.clear(); });
}

}

ImageLayerStore& ImageLayerStore::shared()
{
    static ImageLayerStore store(Paths::cacheFolder() + QStringLiteral("/Images"));
    return store;
}

ImageLayerStore::ImageLayerStore(QString folder, qsizetype pictureBudget, qsizetype framedBudget)
    : m_folder(std::move(folder))
    , m_pictures(pictureBudget)
    , m_framed(framedBudget)
{
    QDir().mkpath(m_folder);
}

QString ImageLayerStore::filePath(const QString& id) const
{
    return m_folder + QLatin1Char('/') + id + QStringLiteral(".png");
}

std::pair<QString, QImage> ImageLayerStore::keep(const QImage& picture)
{
    const QString id = QString::fromStdString(uuidString(QUuid::createUuid()));
    const QImage kept = cappedPicture(picture);
    if (kept.isNull())
        return { id, kept }; // nothing to keep: looking the id up finds no picture
    std::vector<QImage> dropped;
    {
        std::lock_guard lock(m_picturesLock);
        dropped = m_pictures.insert(id, kept, true); // pinned until its file exists
    }
    letGo(std::move(dropped));
    return { id, kept };
}

void ImageLayerStore::writeFile(const QString& id, const QImage& kept)
{
    const std::optional<QByteArray> png = PngWriter::encode(kept);
    if (png && AtomicFile::write(filePath(id), *png)) {
        // Must be declared before the lock: locals are destroyed in reverse order, so the lock is
        // released first.
        std::vector<QImage> dropped; // given back here, on the writer's thread, once unlocked
        std::lock_guard lock(m_picturesLock);
        // Replaces the pinned entry with an unpinned one, which may be dropped now that the file
        // can supply the picture. When encoding or writing fails this is skipped and the pin
        // remains.
        dropped = m_pictures.insert(id, kept);
    }
}

QString ImageLayerStore::store(const QImage& picture)
{
    auto [id, kept] = keep(picture);
    if (!kept.isNull())
        writeFile(id, kept);
    return id;
}

QString ImageLayerStore::storeWritingLater(const QImage& picture)
{
    auto [id, kept] = keep(picture);
    // Captured by name: a lambda cannot capture a structured binding under every compiler we build with.
    if (!kept.isNull())
        m_writer.async([this, id = id, kept = kept] { writeFile(id, kept); });
    return id;
}

void ImageLayerStore::finishWrites()
{
    // An empty job that runs in order behind the queued writes: once it is done, so are they.
    m_writer.sync([] {});
}

std::optional<QImage> ImageLayerStore::image(const QString& id)
{
    const std::optional<QString> key = canonicalId(id);
    if (!key)
        return std::nullopt;
    {
        std::lock_guard lock(m_picturesLock);
        if (std::optional<QImage> hit = m_pictures.find(*key))
            return hit;
    }
    // Loaded with no lock held, so two threads that miss the same id may both read the file; the
    // later insertion replaces the earlier one.
    std::optional<QImage> loaded = loadImageFile(filePath(*key));
    if (!loaded)
        return std::nullopt;
    std::vector<QImage> dropped;
    {
        std::lock_guard lock(m_picturesLock);
        dropped = m_pictures.insert(*key, *loaded);
    }
    letGo(std::move(dropped));
    return loaded;
}

QImage ImageLayerStore::framedImage(const QImage& picture, const QString& id, std::optional<DeviceFrame::Kind> device,
    std::optional<DeviceFrame::StatusBarMode> statusBar)
{
    if (!device)
        return picture;
    const DeviceFrame::StatusBarMode mode = statusBar.value_or(DeviceFrame::StatusBarMode::automatic);
    // The picture itself is not part of the key, so an id has to come with the same picture each
    // time. An absent mode and an explicit automatic share one entry.
    const QString key = canonicalId(id).value_or(id) + u'|' + QLatin1StringView(rawValue(*device)) + u'|'
        + QLatin1StringView(rawValue(mode));
    {
        std::lock_guard lock(m_framedLock);
        if (std::optional<QImage> hit = m_framed.find(key))
            return *hit;
    }
    const QImage framed = forImageLayer(*device, mode, picture).render(picture);
    std::vector<QImage> dropped;
    {
        std::lock_guard lock(m_framedLock);
        dropped = m_framed.insert(key, framed);
    }
    letGo(std::move(dropped));
    return framed;
}

void ImageLayerStore::prune(double maxAgeSeconds) const
{
    const QDir folder(m_folder);
    if (!folder.exists())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        const QDateTime modified = file.lastModified();
        // An unreadable date becomes infinitely old and exceeds any finite limit; a date in the
        // future gives a negative age, so a limit of zero or more keeps the file.
        const double age = modified.isValid() ? modified.msecsTo(now) / 1000.0 : std::numeric_limits<double>::infinity();
        if (age > maxAgeSeconds)
            QFile::remove(file.absoluteFilePath());
    }
}

DeviceFrame forImageLayer(DeviceFrame::Kind kind, DeviceFrame::StatusBarMode mode, const QImage& picture)
{
    DeviceFrame frame { .kind = kind, .notch = false, .statusBar = std::nullopt, .scroll = 0 };
    if (kind != DeviceFrame::Kind::phone)
        return frame;
    const bool sample = mode == DeviceFrame::StatusBarMode::on
        || (mode == DeviceFrame::StatusBarMode::automatic && !isPhoneScreenshotSize(picture.width(), picture.height()));
    if (sample)
        frame.statusBar = DeviceFrame::StatusBarFill::sampled(picture);
    return frame;
}

qsizetype ImageLayerStore::pictureBytes()
{
    std::lock_guard lock(m_picturesLock);
    return m_pictures.bytes();
}

}
