// libFuzzer target: a picture file as the user opens it (the open dialog, the file manager, the
// agent's open tool) and as they drop or paste it on a shot, through the same decoders and limits.
// The first byte picks the file name's extension among the types the desktop entry offers, since
// the readers take the name as a hint. A picture must come out upright, premultiplied and within
// the size each path allows, or not at all.
#include "model/Capture.h"
#include "model/LoadImageFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

using namespace pixoranda;

namespace {

constexpr std::array extensions { "png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp", "webp", "heic", "heif", "avif", "pdf" };

const QString& fuzzedFolder()
{
    static int argc = 1;
    static char name[] = "picture_file";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

void checkPicture(const QImage& image, int maxSide)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    if (maxSide > 0 && std::max(image.width(), image.height()) > maxSide)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString path = fuzzedFolder() + QStringLiteral("/picture.") + QLatin1String(extensions[data[0] % extensions.size()]);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    if (const std::optional<Capture> opened = Capture::fromImageFile(path))
        checkPicture(opened->image, 0);
    if (const std::optional<QImage> dropped = loadImageFile(path))
        checkPicture(*dropped, imageLayerMaxPixelSize);
    QFile::remove(path);
    return 0;
}
