#include "model/Capture.h"

#include "model/AvifImageDecoder.h"
#include "model/CaptureImageFile.h"
#include "model/HeifImageDecoder.h"
#include "model/LoadImageFile.h"
#include "model/PictureLimits.h"
#include "model/StandardImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace pixoranda {

namespace {

EnumNames<Capture::Kind> names() { return Capture::kindNames; }

// A PDF page is drawn at one pixel per point; a page larger than this is drawn smaller.
constexpr int largestPdfPageSide = 8192;

constexpr double pointsPerInch = 72;

QString nameWithoutExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Pixels per point: the file's resolution over 72, rounded half away from zero, at least 1.
double scaleForResolution(std::optional<double> dpi)
{
    return std::max(std::round(dpi.value_or(pointsPerInch) / pointsPerInch), 1.0);
}

// Qt's readers, upright (EXIF orientation applied), within the decode limit.
std::optional<QImage> readPicture(QFile& file)
{
    QImage image;
    {
        QImageReader reader(&file);
        // By what the bytes are, not by the name, as inspectImageFile finds a file cut short: a GIF
        // reader handed a mislabelled file fills a screen of whatever size the bytes happen to claim.
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        if (!decodeFitsLimit(reader))
            return std::nullopt;
        image = reader.read();
    }
    // The GIF reader keeps the picture it returned until it goes: only then can the conversion
    // work in place instead of on a copy.
    return standardImage(std::move(image));
}

// The decoders of HEIC, HEIF and AVIF read from the file's mapped bytes.
std::optional<QImage> readContainerPicture(ImageFileFacts::Container container, std::span<const uint8_t> bytes)
{
    std::optional<QImage> image = container == ImageFileFacts::Container::avif
        ? AvifImageDecoder::decode(bytes, largestDecodedBytes)
        : HeifImageDecoder::decode(bytes, largestDecodedBytes);
    return image ? standardImage(std::move(*image)) : std::nullopt;
}

}

std::string_view rawValue(Capture::Kind kind) { return enumName(names(), kind); }

std::optional<Capture::Kind> captureKindFromRawValue(std::string_view raw) { return enumFromName(names(), raw); }

void to_json(Json& j, Capture::Kind kind) { j = rawValue(kind); }

void from_json(const Json& j, Capture::Kind& kind) { kind = enumFromJson(names(), j, "kind"); }

double Capture::pixelDensity() const
{
    if (!(rect.width() > 0))
        return 1;
    return image.width() / rect.width();
}

Size Capture::pointSize() const
{
    const double density = pixelDensity();
    return { image.width() / density, image.height() / density };
}

std::optional<Capture> Capture::fromImageFile(const QString& path) { return fromImageFile(path, path); }

std::optional<Capture> Capture::fromImageFile(const QString& path, const QString& source)
{
    // Only regular files: a FIFO or device named like a picture would block or never end.
    if (!QFileInfo(source).isFile())
        return std::nullopt;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestDecodedBytes)
        return std::nullopt;

    if (file.size() == 0)
        return std::nullopt;
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return std::nullopt;
    const std::span<const uint8_t> bytes(mapped, size_t(file.size()));
    const ImageFileFacts facts = inspectImageFile(bytes);
    std::optional<QImage> image;
    // A PDF opens as its first page at one pixel per point, as a page measures itself.
    const bool isPdf = QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    if (facts.cutShort)
        image = std::nullopt;
    else if (facts.container != ImageFileFacts::Container::other)
        image = readContainerPicture(facts.container, bytes);
    else if (isPdf)
        image = loadImageFile(source, largestPdfPageSide);
    else
        image = readPicture(file);
    file.unmap(const_cast<uchar*>(mapped));
    if (!image)
        return std::nullopt;
    const double scale = isPdf ? 1 : scaleForResolution(facts.horizontalDpi);

    Capture capture;
    capture.image = std::move(*image);
    capture.rect = { 0, 0, capture.image.width() / scale, capture.image.height() / scale };
    capture.kind = Kind::area;
    capture.windowTitle = nameWithoutExtension(path);
    capture.date = QDateTime::currentDateTime();
    capture.elementsNote = QStringLiteral("Opened picture: no hover highlights (it has no interface info). Drag to draw instead.");
    capture.windowRelation = WindowRelation::none();
    return capture;
}

}
