// The encoders' libraries are loaded by the first export that needs them, not when the program
// starts: each test runs in a process of its own, so what the process maps before the export is
// what start-up mapped.
#include "export/ExportEncoder.h"
#include "export/ExportOptions.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

bool mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains('/' + library);
}

}

TEST(LazyLibraries, AnEncodersLibraryIsLoadedByTheFirstExportOfItsFormat)
{
    struct Case {
        ExportFormat format;
        QByteArray library;
    };
    const Case cases[] = {
        { ExportFormat::heic, "libheif.so" },
        { ExportFormat::avif, "libavif.so" },
        { ExportFormat::webp, "libwebp.so" },
        { ExportFormat::tiff, "libtiff.so" },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(mapped(c.library)) << c.library.constData() << " mapped before any export";

    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 120, 200, 180));
    for (const Case& c : cases) {
        ExportOptions options;
        options.format = c.format;
        const std::optional<QByteArray> data = encodeExport(picture, options, 1);
        EXPECT_TRUE(data && !data->isEmpty()) << c.library.constData();
        EXPECT_TRUE(mapped(c.library)) << c.library.constData();
    }
}

// An editor reads its export options as it opens: options that name PNG (or none at all) are
// checked without asking the other encoders, so the first editor loads none of their libraries.
TEST(LazyLibraries, ReadingExportOptionsOfAPngExportLoadsNoOtherEncoder)
{
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    EXPECT_EQ(ExportOptions::load(preferences).format, ExportFormat::png);
    ExportOptions png;
    png.format = ExportFormat::png;
    png.save(preferences);
    EXPECT_EQ(ExportOptions::load(preferences).format, ExportFormat::png);
    EXPECT_TRUE(isWritable(ExportFormat::png));
    for (const QByteArray library : { "libheif.so", "libavif.so", "imageformats/libqjpeg.so" })
        EXPECT_FALSE(mapped(library)) << library.constData();

    // Asking about a format loads its own encoder only.
    EXPECT_TRUE(isWritable(ExportFormat::avif));
    EXPECT_TRUE(mapped("libavif.so"));
    EXPECT_FALSE(mapped("libheif.so"));
    EXPECT_EQ(writableImageTypes().size(), 8u);
}
