// What the agent server relies on of the document model, the renderer and the exporters, pinned
// in short tables so that a change there shows up here first.
#include "export/ExportFileName.h"
#include "export/ExportFormat.h"
#include "model/CanvasLayout.h"
#include "model/DeviceFrame.h"
#include "model/WindowChrome.h"
#include "render/BackgroundAutoBalance.h"
#include "render/ImageHelpers.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(NeighbourContracts, CanvasLayoutIsTheShotWithoutABackdropAndPaddedWithOne)
{
    FrameStyle style;
    style.backgroundOn = false;
    // With the backdrop off, the 1440 by 900 passed as second argument has no influence on the
    // canvas.
    EXPECT_EQ(canvasLayout(style, Size(1440, 900), Size(800, 500)).canvas, Size(800, 500));
    style.backgroundOn = true;
    for (const auto& [padding, points] : std::initializer_list<std::pair<FrameStyle::Padding, double>> {
             { FrameStyle::Padding::small, 24 }, { FrameStyle::Padding::medium, 44 }, { FrameStyle::Padding::large, 72 } }) {
        style.padding = padding;
        // Padding is added on both sides of each axis: medium turns 842 by 500 into 930 by 588,
        // and large into 986 by 644.
        const CanvasLayout layout = canvasLayout(style, std::nullopt, Size(842, 500));
        EXPECT_EQ(layout.padding, points);
        EXPECT_EQ(layout.canvas, Size(842 + 2 * points, 500 + 2 * points));
        EXPECT_EQ(layout.shot.size, Size(842, 500)); // never enlarged
    }
}

TEST(NeighbourContracts, DevicesFitShapesAndSuggestOneThatDoes)
{
    using Kind = DeviceFrame::Kind;
    // The three flags tell which kinds accept the size, and the last field which one is proposed
    // when the caller has no preference.
    struct Case { Size size; bool laptop, phone, tablet; std::optional<Kind> suggested; };
    // A 1600 by 1000 shot fits both laptop and tablet, and laptop is the one suggested. A square
    // fits none of the three, and a zero width must give the same empty answer instead of a ratio.
    for (const auto& [size, laptop, phone, tablet, suggested] : std::initializer_list<Case> {
             { { 1600, 1000 }, true, false, true, Kind::laptop },
             { { 1000, 1000 }, false, false, false, std::nullopt },
             { { 1179, 2556 }, false, true, false, Kind::phone },
             { { 1000, 1400 }, false, false, true, Kind::tablet },
             { { 0, 100 }, false, false, false, std::nullopt },
         }) {
        EXPECT_EQ(DeviceFrame::fits(Kind::laptop, size), laptop) << size.width;
        EXPECT_EQ(DeviceFrame::fits(Kind::phone, size), phone) << size.width;
        EXPECT_EQ(DeviceFrame::fits(Kind::tablet, size), tablet) << size.width;
        EXPECT_EQ(DeviceFrame::suggestedKind(std::nullopt, size), suggested) << size.width;
    }
    // A kind passed in is kept when it fits, even though the same size without a preference gives
    // laptop.
    EXPECT_EQ(DeviceFrame::suggestedKind(Kind::tablet, Size(1600, 1000)), Kind::tablet);
    DeviceFrame laptop;
    // The frame grows the canvas around the shot, which keeps its own 1000 by 625 size.
    const DeviceFrame::Layout layout = laptop.layout(Size(1000, 625));
    EXPECT_GT(layout.canvas.width, 1000);
    EXPECT_GT(layout.canvas.height, 625);
    EXPECT_EQ(layout.shot.size, Size(1000, 625));
    EXPECT_TRUE(isPhoneScreenshotSize(1179, 2556));
    // Phone width alone is not enough: this is the same width at half the height, 1278 instead of
    // 2556.
    EXPECT_FALSE(isPhoneScreenshotSize(1179, 1278));
}

TEST(NeighbourContracts, PictureFactsTheAgentAsksFor)
{
    QImage dark(200, 100, QImage::Format_ARGB32_Premultiplied);
    dark.fill(QColor(20, 20, 30));
    EXPECT_TRUE(isDarkTopEdge(dark));
    // QImage shares its pixels until one copy is written to, so this fill leaves the dark picture
    // intact for its later use below.
    QImage light = dark;
    light.fill(QColor(235, 235, 235));
    EXPECT_FALSE(isDarkTopEdge(light));

    // Uneven flat margins are evened out; a region of nothing but content stays as it is.
    QImage framed(1000, 600, QImage::Format_ARGB32_Premultiplied);
    framed.fill(QColor(240, 240, 240));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // picture is read. The block leaves margins of 300 on the left and 100 on the other three
    // sides.
    QPainter(&framed).fillRect(QRect(300, 100, 600, 400), QColor(30, 30, 60));
    // Regions are fractions of the picture, so 0, 0, 1, 1 is all of it. Taking 200 pixels off the
    // wide left margin would give x 0.2 and width 0.8; the checks ask only for that direction, not
    // for exact figures.
    const Rect balanced = autoBalancedRegion(framed, Rect(0, 0, 1, 1));
    EXPECT_GT(balanced.origin.x, 0);
    EXPECT_LT(balanced.size.width, 1);
    // A picture of one flat colour has no margin to tell from content, and its region comes back
    // unchanged.
    EXPECT_EQ(autoBalancedRegion(dark, Rect(0, 0, 1, 1)), Rect(0, 0, 1, 1));

    struct Case { QSize size; double factor; std::optional<QSize> result; };
    // Sizes are rounded and never drop below one pixel: 3 times 0.5 is 1.5 and becomes 2, while 3
    // times 0.01 is 0.03 and becomes 1. A factor of zero or infinity gives no picture.
    for (const auto& [size, factor, result] : std::initializer_list<Case> {
             { { 4000, 1000 }, 0.2, QSize(800, 200) },
             { { 3, 3 }, 0.5, QSize(2, 2) },
             { { 3, 3 }, 0.01, QSize(1, 1) },
             { { 10, 10 }, 0, std::nullopt },
             { { 10, 10 }, std::numeric_limits<double>::infinity(), std::nullopt },
         }) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A QImage built from a size starts with undefined pixels, so it is filled before use.
        image.fill(Qt::white);
        const std::optional<QImage> scaled = resampleImage(image, factor);
        EXPECT_EQ(scaled.has_value(), result.has_value()) << factor;
        // The check above only records a mismatch and carries on, so both optionals are tested
        // before either is read.
        if (scaled && result) {
            EXPECT_EQ(scaled->size(), *result);
        }
    }
}

TEST(NeighbourContracts, ExportNamesAndFormats)
{
    struct Case { const char* typed; ExportFormat format; const char* name; };
    // Outer spaces and leading dots go, a slash becomes a dash and a colon a dot. A typed image
    // extension, in whatever case, gives way to that of the chosen format, so "shot.jpeg" saved as
    // SVG is "shot.svg". An empty name becomes "Screenshot".
    for (const auto& [typed, format, name] : std::initializer_list<Case> {
             { "  Release notes.PNG ", ExportFormat::png, "Release notes.png" },
             { "a/b:c", ExportFormat::jpeg, "a-b.c.jpg" },
             { "...hidden", ExportFormat::webp, "hidden.webp" },
             { "", ExportFormat::pdf, "Screenshot.pdf" },
             { "shot.jpeg", ExportFormat::svg, "shot.svg" },
         })
        EXPECT_EQ(exportFileName(QString::fromUtf8(typed), format), QString::fromUtf8(name)) << typed;

    // The raw name and the file extension are separate columns because they can differ, as jpeg
    // and jpg do.
    struct Format { const char* raw; bool quality; bool transparency; const char* extension; };
    for (const auto& [raw, quality, transparency, extension] : std::initializer_list<Format> {
             { "png", false, true, "png" }, { "jpeg", true, false, "jpg" }, { "heic", true, true, "heic" },
             { "webp", true, true, "webp" }, { "avif", true, true, "avif" }, { "gif", false, true, "gif" },
             { "tiff", false, true, "tiff" }, { "pdf", false, false, "pdf" }, { "svg", false, true, "svg" },
             { "bmp", false, false, "bmp" },
         }) {
        const std::optional<ExportFormat> format = exportFormatFromRawValue(raw);
        // This has to be an ASSERT: the lines below dereference the optional, which is undefined
        // when it is empty. A failure ends the whole test, later rows included.
        ASSERT_TRUE(format) << raw;
        EXPECT_EQ(rawValue(*format), raw);
        EXPECT_EQ(usesQuality(*format), quality) << raw;
        EXPECT_EQ(supportsTransparency(*format), transparency) << raw;
        EXPECT_EQ(fileExtension(*format), QString::fromLatin1(extension));
    }
    // Raw names are matched by exact case, and a file extension is not accepted in their place.
    EXPECT_FALSE(exportFormatFromRawValue("PNG"));
    EXPECT_FALSE(exportFormatFromRawValue("jpg"));
    // Only PDF and PNG are pinned as writable here; the table above says nothing about that for
    // the other formats.
    EXPECT_TRUE(isWritable(ExportFormat::pdf));
    EXPECT_TRUE(isWritable(ExportFormat::png));
}
