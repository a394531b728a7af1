/*
 * Pins down the properties of every export format in one table and checks which formats can be
 * written. Each row is compared with the lookup functions, with the conversion from raw text and
 * back, and with the JSON form. Adding, reordering or renaming a format therefore means changing
 * the table here as well.
 */
#include "export/ExportFormat.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(ExportFormat, TableOfEveryCase)
{
    struct Case {
        ExportFormat format;
        const char* raw;
        const char* extension;
        std::optional<std::string_view> type;
        const char* note;
        const char* help;
        bool transparency;
        bool quality;
    };
    const Case cases[] = {
        { ExportFormat::png, "png", "png", "public.png", "best for UI", "Lossless, crisp", true, false },
        { ExportFormat::jpeg, "jpeg", "jpg", "public.jpeg", "no transparency", "Best for photos", false, true },
        { ExportFormat::heic, "heic", "heic", "public.heic", "Apple devices", "Smallest size", true, true },
        { ExportFormat::webp, "webp", "webp", "org.webmproject.webp", "web friendly", "Small, for web", true, true },
        { ExportFormat::avif, "avif", "avif", "public.avif", "modern browsers", "Newest for web", true, true },
        { ExportFormat::gif, "gif", "gif", "com.compuserve.gif", "limited colours", "256 colours", true, false },
        { ExportFormat::tiff, "tiff", "tiff", "public.tiff", "large file", "Print, archive", true, false },
        { ExportFormat::pdf, "pdf", "pdf", std::nullopt, "one page", "Documents", false, false },
        { ExportFormat::svg, "svg", "svg", std::nullopt, "annotations stay vector", "Vector shapes", true, false },
        { ExportFormat::bmp, "bmp", "bmp", "com.microsoft.bmp", "very large file", "Uncompressed", false, false },
    };
    // The loop indexes both tables with the same number, so unequal lengths must end the test
    // here.
    ASSERT_EQ(std::size(cases), std::size(exportFormatNames));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(exportFormatNames[i].first, c.format) << "declaration order";
        EXPECT_EQ(rawValue(c.format), c.raw);
        EXPECT_EQ(exportFormatFromRawValue(c.raw), c.format);
        EXPECT_EQ(fileExtension(c.format), QString::fromLatin1(c.extension));
        EXPECT_EQ(imageIOType(c.format), c.type) << c.raw;
        EXPECT_EQ(note(c.format), QString::fromUtf8(c.note));
        EXPECT_EQ(help(c.format), QString::fromUtf8(c.help));
        EXPECT_EQ(supportsTransparency(c.format), c.transparency) << c.raw;
        EXPECT_EQ(usesQuality(c.format), c.quality) << c.raw;
        EXPECT_EQ(Json(c.format), Json(c.raw));
        // Together with the line above, this shows that the JSON form is the raw text in both
        // directions.
        EXPECT_EQ(Json(c.raw).get<ExportFormat>(), c.format);
    }
}

TEST(ExportFormat, RawValuesAreExactAndCaseSensitive)
{
    // "jpg" and "tif" are file extensions, not raw values, so they are refused like any unknown
    // text.
    for (const char* text : { "PNG", "jpg", "Jpeg", " png", "tif", "", "svgz" })
        EXPECT_EQ(exportFormatFromRawValue(text), std::nullopt) << text;
    EXPECT_THROW(Json("jpg").get<ExportFormat>(), JsonError);
    // A value of the wrong JSON type raises the same error as an unknown name.
    EXPECT_THROW(Json(3).get<ExportFormat>(), JsonError);
}

TEST(ExportFormat, EveryRasterTypeIsWritableHere)
{
    // Every encoder is installed on the systems we build for; a missing one is a packaging fault.
    for (const auto& [format, raw] : exportFormatNames) {
        EXPECT_TRUE(isWritable(format)) << raw;
        // PDF and SVG have no image type, yet they must be writable as well.
        if (const auto type = imageIOType(format)) {
            EXPECT_TRUE(writableImageTypes().contains(*type)) << raw;
        }
    }
    // The ten formats less PDF and SVG leave eight types, so the set may hold no others.
    EXPECT_EQ(writableImageTypes().size(), 8u);
}
