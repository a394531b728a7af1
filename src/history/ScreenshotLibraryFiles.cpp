/*
 * Hands out pictures as PNG bytes or thumbnails and keeps the thumbnail cache. thumbnail() tries
 * the cached files first, then reads and decodes the picture, and stores the result if the bytes
 * still match the item's hash. An import fills the cache from the other side, through
 * makeThumbnails with the picture in hand. Nothing here touches the queue's list, and the read
 * counter is atomic, so reading does not have to wait for the queue.
 */
#include "history/ScreenshotLibrary.h"

#include "history/PictureDecoder.h"
#include "history/Sha256.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/PngWriter.h"
#include "platform/TransparentPixels.h"
#include "render/AnnotationRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

std::optional<QByteArray> jpegData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    // RGB32 carries no alpha; storeThumbnail sends only pictures without a transparent pixel this
    // way.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return bytes;
}

std::optional<QImage> readImageFile(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    // A missing file and a damaged one look the same here, so a broken cache file leads
    // thumbnail() on to the next name and then to the picture itself.
    if (image.isNull())
        return std::nullopt;
    return image;
}

}

std::optional<QByteArray> ScreenshotLibrary::readPicture(const QString& file) const
{
    if (!isPlainFileName(file))
        return std::nullopt;
    // Counted before the open, so an attempt on a missing picture counts as well.
    ++m_picturesRead;
    return readRegularFile(picturePath(file));
}

std::optional<QByteArray> ScreenshotLibrary::readRegularFile(const QString& path)
{
    // O_NOFOLLOW: a link planted in the folder never hands out a file from elsewhere; O_NONBLOCK: a
    // FIFO named like a picture never blocks the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray data;
    // Asks about the open descriptor, not the path, so the answer holds for the very file read
    // below even if the name is given to another meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        data.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        // The file may have shrunk since fstat: 1000 bytes announced and 600 read leave 600. Bytes
        // appended meanwhile are not read.
        data.truncate(done);
    } else {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return data;
}

std::optional<QByteArray> ScreenshotLibrary::pngData(const ScreenshotItem& item) const
{
    const std::optional<QByteArray> data = readPicture(item.file);
    if (!data)
        return std::nullopt;
    // The suffix decides, without a look at the bytes: "x.PNG" is handed out as stored.
    if (QFileInfo(item.file).suffix().toLower() == QLatin1String("png"))
        return data;
    const std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(*data);
    if (!decoded)
        return std::nullopt;
    return PngWriter::encode(decoded->image, decoded->dotsPerInch);
}

std::vector<QString> ScreenshotLibrary::thumbnailPaths(const QString& sha256, int maxPixelSize) const
{
    // No path means no cache: for a size of 300, thumbnail() decodes the picture each time and
    // stores nothing.
    if (!isSha256Hex(sha256) || (maxPixelSize != smallThumbnail && maxPixelSize != largeThumbnail))
        return {};
    const QString stem = m_thumbnailFolder + QLatin1Char('/') + sha256 + QLatin1Char('-') + QString::number(maxPixelSize);
    // Small ones are PNG; large ones JPEG (about 20 times faster to decode than a PNG of that size)
    // unless the picture has transparent pixels, which JPEG cannot hold.
    if (maxPixelSize == smallThumbnail)
        return { stem + QStringLiteral(".png") };
    return { stem + QStringLiteral(".jpg"), stem + QStringLiteral(".png") };
}

std::vector<QString> ScreenshotLibrary::thumbnailPaths(const QString& sha256) const
{
    // Both large names are listed, since the picture's pixels decided which one was written; a
    // removal tries each.
    std::vector<QString> paths = thumbnailPaths(sha256, smallThumbnail);
    for (QString& path : thumbnailPaths(sha256, largeThumbnail))
        paths.push_back(std::move(path));
    return paths;
}

std::optional<QImage> ScreenshotLibrary::thumbnail(const ScreenshotItem& item, int maxPixelSize) const
{
    for (const QString& path : thumbnailPaths(item.sha256, maxPixelSize))
        if (std::optional<QImage> cached = readImageFile(path))
            return cached;
    const std::optional<QByteArray> data = readPicture(item.file);
    if (!data)
        return std::nullopt;
    std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(*data, maxPixelSize);
    if (!decoded)
        return std::nullopt;
    // Cached only when the picture still has the bytes the item was made from.
    if (!thumbnailPaths(item.sha256, maxPixelSize).empty() && sha256Hex(*data) == item.sha256)
        storeThumbnail(item.sha256, maxPixelSize, decoded->image);
    return decoded->image;
}

void ScreenshotLibrary::makeThumbnails(const QString& sha256, const QImage& image) const
{
    // The small one is made from the large one, so the full picture is scaled only once: 2800×1400
    // gives 1400×700, then 160×80.
    const QImage large = AnnotationRenderer::downscale(image, largeThumbnail, 1).image;
    storeThumbnail(sha256, largeThumbnail, large);
    storeThumbnail(sha256, smallThumbnail, AnnotationRenderer::downscale(large, smallThumbnail, 1).image);
}

void ScreenshotLibrary::storeThumbnail(const QString& sha256, int maxPixelSize, const QImage& thumbnail) const
{
    const std::vector<QString> paths = thumbnailPaths(sha256, maxPixelSize);
    if (paths.empty() || thumbnail.isNull())
        return;
    // Of the two large paths, front is the .jpg for opaque pictures and back the .png for the
    // rest. A small thumbnail has a single .png path, so front and back are the same.
    const bool asJpeg = paths.front().endsWith(QLatin1String(".jpg")) && !hasTransparentPixel(thumbnail);
    const std::optional<QByteArray> bytes = asJpeg ? jpegData(thumbnail) : PngWriter::encode(thumbnail);
    if (!bytes)
        return;
    Paths::ensureFolder(m_thumbnailFolder);
    // A failure is passed over: the cache just lacks the file, and thumbnail() decodes the picture
    // again when next asked.
    if (auto prepared = AtomicFile::prepare(asJpeg ? paths.front() : paths.back(), *bytes)) {
        reachStep(ImportStep::thumbnailStaged);
        prepared->commit();
    }
}

}
