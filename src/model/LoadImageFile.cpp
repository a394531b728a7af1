#include "model/LoadImageFile.h"

#include "model/CaptureImageFile.h"
#include "model/PictureLimits.h"
#include "model/StandardImage.h"
#include "platform/PngReader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <poppler-qt6.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

// Opens without blocking (a FIFO would otherwise wait for a writer) and checks the opened file
// itself, not the path, so a file swapped for a FIFO after a check is refused as well.
std::unique_ptr<QFile> openRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QImage> loadPdfFirstPage(QIODevice& file, int maxPixelSize)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document || document->isLocked() || document->numPages() < 1)
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return std::nullopt;
    // One pixel per point, as the page itself measures, shrunk when that exceeds the cap.
    const QSizeF points = page->pageSizeF();
    const double longest = std::max(points.width(), points.height());
    if (!(longest > 0))
        return std::nullopt;
    const double dpi = 72.0 * std::min(1.0, maxPixelSize / longest);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return standardImage(page->renderToImage(dpi, dpi));
}

// The most a codec that cannot decode at a reduced size may decode in full before the picture is
// scaled down: Qt's own default allocation limit. Opening a picture raises that process-wide limit
// to what a whole screenshot needs; these pictures never keep that size, so a few bytes claiming an
// enormous GIF or BMP must not cost hundreds of megabytes here.
constexpr qint64 largestFullDecodeBytes = qint64(256) << 20;

std::optional<QImage> readPicture(QIODevice& file, int maxPixelSize)
{
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize full = fullDecodeSize(reader);
    if (full.isValid() && !reader.supportsOption(QImageIOHandler::ScaledSize)
        && qint64(full.width()) * full.height() * 4 > largestFullDecodeBytes)
        return std::nullopt;
    const QSize stored = reader.size();
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxPixelSize)
        reader.setScaledSize(stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo({ 1, 1 }));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A codec that cannot tell its size up front is capped after decoding.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return standardImage(std::move(image));
}

std::optional<QImage> loadPicture(QIODevice& file, int maxPixelSize)
{
    // Screenshots, most of what is pasted and dropped, have a quicker decoder of their own.
    if (!PngReader::hasSignature(file.peek(8)))
        return readPicture(file, maxPixelSize);
    const QByteArray bytes = file.readAll();
    if (std::optional<QImage> quick = PngReader::decode(bytes, maxPixelSize))
        return quick;
    // The PNG library makes room for a chunk's whole declared length before reading it: a few
    // bytes that declare a chunk of hundreds of megabytes would cost that much memory and seconds.
    // Such a file is cut short, and refused as it is when opened.
    if (inspectImageFile({ reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()) }).cutShort)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readPicture(buffer, maxPixelSize);
}

}

std::optional<QImage> loadImageFile(const QString& path, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return std::nullopt;
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    if (QFileInfo(path).suffix().toLower() == u"pdf")
        return loadPdfFirstPage(*file, maxPixelSize);
    return loadPicture(*file, maxPixelSize);
}

std::optional<QImage> loadImageData(const QByteArray& bytes, bool isPdf, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return isPdf ? loadPdfFirstPage(buffer, maxPixelSize) : loadPicture(buffer, maxPixelSize);
}

}
