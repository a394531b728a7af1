/*
 * Checks the strings and sizes that ExportSheetValues derives from a density, a quality, a folder
 * choice and a byte count. The tests call its static functions directly and compare exact results,
 * so no window or model is set up. The first two run tables of cases and stream the input into the
 * failure message, which tells the rows apart.
 */
#include "inspector/ExportSheetValues.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

TEST(ExportSheetValues, ScaleLabelsAndShownSizeFollowTheDensity)
{
    struct Case {
        double density;
        QString retina;
        QSize oneTimes; // of a 3001 × 1501 output
    };
    for (const auto& [density, retina, oneTimes] : std::initializer_list<Case> {
             { 1, QStringLiteral("Full size"), { 3001, 1501 } },
             { 2, QStringLiteral("2× Retina"), { 1501, 751 } },
             { 1.5, QStringLiteral("2× Retina"), { 2001, 1001 } },
             { 0.5, QStringLiteral("Full size"), { 3001, 1501 } },
         }) {
        EXPECT_EQ(ExportSheetValues::retinaLabel(density), retina) << density;
        ExportOptions options;
        options.retina = false;
        // With retina off the size is divided by the density and the fraction goes up: 3001 / 2 =
        // 1500.5 gives 1501, and 1501 / 1.5 = 1000.67 gives 1001. A density below 1 must not
        // enlarge, so 0.5 leaves 3001 × 1501.
        EXPECT_EQ(ExportSheetValues::shownSize(QSizeF(3001, 1501), options, density), oneTimes) << density;
        options.retina = true;
        EXPECT_EQ(ExportSheetValues::shownSize(QSizeF(3001, 1501), options, density), QSize(3001, 1501)) << density;
    }
    EXPECT_EQ(ExportSheetValues::oneTimesLabel(), QStringLiteral("1×"));
}

TEST(ExportSheetValues, QualityShowsItsWholePart)
{
    struct Case {
        double quality;
        const char* text;
    };
    // The 99.6 row pins down truncation: rounding would show 100% for a quality that is not full.
    for (const auto& [quality, text] : std::initializer_list<Case> { { 85, "85%" }, { 99.6, "99%" }, { 10, "10%" }, { 100, "100%" } })
        EXPECT_EQ(ExportSheetValues::qualityText(quality), QString::fromUtf8(text)) << quality;
}

TEST(ExportSheetValues, FolderEntriesNameTheChosenOtherFolderOnlyWhileItIsCurrent)
{
    ExportOptions options;
    options.otherFolderPath = QStringLiteral("/tmp/Shots for review/");
    EXPECT_EQ(ExportSheetValues::folderEntry(ExportFolder::other, options), QStringLiteral("Other…")) << "Desktop chosen";
    options.folder = ExportFolder::other;
    // The entry is the last component of the path, and the trailing slash must not make it empty.
    EXPECT_EQ(ExportSheetValues::folderEntry(ExportFolder::other, options), QStringLiteral("Shots for review"));
    EXPECT_EQ(ExportSheetValues::folderEntry(ExportFolder::pictures, options), QStringLiteral("Pictures"));
    options.otherFolderPath.reset();
    EXPECT_EQ(ExportSheetValues::folderEntry(ExportFolder::other, options), QStringLiteral("Other…"));
}

TEST(ExportSheetValues, SizeLineUsesDecimalFileSizes)
{
    // Units are powers of 1000: 34,600 bytes read 34.6 kB, where 1024 would give 33.8. JPEG adds
    // the remark on transparency.
    EXPECT_EQ(ExportSheetValues::sizeLine(QSize(1501, 751), ExportSheetValues::fileSizeText(34'600), ExportFormat::jpeg),
        QStringLiteral("1501 × 751 px · 34.6 kB · no transparency"));
    EXPECT_EQ(ExportSheetValues::fileSizeText(512), QStringLiteral("512 bytes"));
    EXPECT_EQ(ExportSheetValues::fileSizeText(1'200'000), QStringLiteral("1.2 MB"));
}

}
