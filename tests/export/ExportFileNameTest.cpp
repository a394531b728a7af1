/*
 * Tests how a typed name and a format become a file name, how a default name is made from a date
 * and time, and whether such names can be saved. The limits are 200 characters before the
 * extension and 255 bytes of UTF-8 with it, and both cuts are checked against whole visible
 * characters. The saving test replaces the file system calls that AtomicFile uses and puts the old
 * ones back after each round.
 */
#include "export/ExportFileName.h"
#include "platform/AtomicFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The finder starts at position 0, so each further boundary closes one grapheme: "ab" has
// boundaries at 1 and 2 and counts 2. Empty text counts 0.
qsizetype graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Fails as Linux does on a file system without unnamed temporary files. The reason has to be in
// errno, because -1 alone does not give it.
int refuseUnnamedFiles(int, mode_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

// Takes a string because one visible character may need several UTF-16 units, which the fill
// constructor of QString cannot repeat.
QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

}

TEST(ExportFileName, CleansTheUsersName)
{
    struct Case {
        QString name;
        ExportFormat format;
        QString expected;
    };
    // A known image extension is removed in any letter case, but only once, so "shot.png.png"
    // keeps its inner one, while ".txt" is not an image extension and stays. A slash becomes a
    // hyphen and a colon a dot. Leading dots are dropped, and a name with nothing left becomes
    // "Screenshot".
    const Case cases[] = {
        { QStringLiteral(" My shot.PNG "), ExportFormat::jpeg, QStringLiteral("My shot.jpg") },
        { QStringLiteral("a/b:c"), ExportFormat::png, QStringLiteral("a-b.c.png") },
        { QStringLiteral("..."), ExportFormat::pdf, QStringLiteral("Screenshot.pdf") },
        { QStringLiteral(".hidden.tiff"), ExportFormat::tiff, QStringLiteral("hidden.tiff") },
        { QStringLiteral("shot.png.png"), ExportFormat::png, QStringLiteral("shot.png.png") },
        { QStringLiteral("photo.JPEG"), ExportFormat::webp, QStringLiteral("photo.webp") },
        { QStringLiteral("scan.tif"), ExportFormat::bmp, QStringLiteral("scan.bmp") },
        { QStringLiteral("movie.avif"), ExportFormat::svg, QStringLiteral("movie.svg") },
        { QStringLiteral("notes.txt"), ExportFormat::gif, QStringLiteral("notes.txt.gif") },
        { QStringLiteral("\n\t  "), ExportFormat::heic, QStringLiteral("Screenshot.heic") },
        { QStringLiteral(".png"), ExportFormat::png, QStringLiteral("Screenshot.png") },
        // Control characters never reach the file system; a NUL would even end the name there.
        { QStringLiteral("line\none\ttab") + QChar(0) + QStringLiteral("\x7f."), ExportFormat::png, QStringLiteral("lineonetab..png") },
        { QStringLiteral("\x01 .png"), ExportFormat::png, QStringLiteral("Screenshot.png") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFileName(c.name, c.format), c.expected) << qPrintable(c.name);
}

TEST(ExportFileName, KeepsTwoHundredCharacters)
{
    const QString name = repeated(QStringLiteral("a"), 300);
    EXPECT_EQ(exportFileName(name, ExportFormat::png), repeated(QStringLiteral("a"), 200) + QStringLiteral(".png"));
    // An emoji with a skin tone is one character of four UTF-16 units.
    const QString wave = QStringLiteral("\U0001F44B\U0001F3FD");
    // The name has 199 + 2 = 201 characters, so the first emoji is number 200 and stays whole
    // while the second is dropped. Counting UTF-16 units instead would cut through the first one.
    const QString cut = exportFileName(repeated(QStringLiteral("x"), 199) + wave + wave, ExportFormat::png);
    EXPECT_EQ(cut, repeated(QStringLiteral("x"), 199) + wave + QStringLiteral(".png"));
}

TEST(ExportFileName, FitsTheFileNameByteLimitAtACharacterBoundary)
{
    struct Case {
        QString unit; // one character
        ExportFormat format;
    };
    const Case cases[] = {
        { QStringLiteral("\u6F22"), ExportFormat::jpeg }, // CJK: 3 bytes each
        { QStringLiteral("\U0001F600"), ExportFormat::heic }, // emoji: 4 bytes
        { QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), ExportFormat::webp }, // family: 18 bytes
        { QStringLiteral("e\u0301"), ExportFormat::png }, // e and a combining accent: 3 bytes
    };
    for (const Case& c : cases) {
        // 150 characters stay below the limit of 200, so only the byte limit can shorten these
        // names.
        const QString name = exportFileName(repeated(c.unit, 150), c.format);
        const QString extension = QLatin1Char('.') + fileExtension(c.format);
        ASSERT_TRUE(name.endsWith(extension)) << qPrintable(name);
        const QString stem = name.chopped(extension.size());
        EXPECT_LE(name.toUtf8().size(), 255) << qPrintable(c.unit);
        // Cut after whole characters only, and no shorter than the limit forces.
        EXPECT_EQ(stem, repeated(c.unit, int(graphemes(stem)))) << qPrintable(c.unit);
        // With ".jpg" 251 bytes remain, which hold 83 CJK characters of 3 bytes, 253 bytes in all.
        // One more would make 256.
        EXPECT_GT(name.toUtf8().size() + c.unit.toUtf8().size(), 255) << qPrintable(c.unit);
    }
}

TEST(ExportFileName, EveryNameTheRuleLetsThroughCanBeSaved)
{
    struct Script {
        const char* name;
        QString unit;
    };
    const Script scripts[] = {
        { "Cyrillic", QStringLiteral("\u0436") }, // 2 bytes
        { "CJK", QStringLiteral("\u6F22") }, // 3 bytes
        { "emoji", QStringLiteral("\U0001F600") }, // 4 bytes
    };
    const QString folder = test::temporaryHome() + QStringLiteral("/long-exports");
    // Folders on file systems with and without unnamed temporary files.
    const AtomicFile::FileSystemCalls system = AtomicFile::systemFileSystemCalls();
    for (const AtomicFile::FileSystemCalls calls : { system, AtomicFile::FileSystemCalls { refuseUnnamedFiles, system.renameNoReplace } }) {
        const AtomicFile::FileSystemCalls saved = AtomicFile::setFileSystemCalls(calls);
        for (const Script& script : scripts) {
            for (const int bytes : { 247, 248, 255, 300 }) {
                // Letters of the script, then plain ones to make up the exact length with ".png".
                const int units = (bytes - 4) / int(script.unit.toUtf8().size());
                // For 248 bytes in CJK, 244 remain before the extension: 81 characters make 243
                // bytes and one "a" fills the last.
                const QString typed = repeated(script.unit, units) + QString(bytes - 4 - units * int(script.unit.toUtf8().size()), u'a');
                const QString name = exportFileName(typed, ExportFormat::png);
                if (bytes <= 255)
                    EXPECT_EQ(name, typed + QStringLiteral(".png")) << script.name << " " << bytes;
                else
                    EXPECT_LE(name.toUtf8().size(), 255) << script.name;

                // An empty folder means that no existing file can get in the way of the write, and
                // that the listing below shows only what this write left.
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
                const auto written = AtomicFile::write(folder + u'/' + name, "picture", std::nullopt, AtomicFile::Existing::keep);
                // The message is evaluated only when the expectation fails, so error() is not
                // called on a successful result.
                EXPECT_TRUE(written.has_value()) << script.name << " " << bytes << ": " << written.error().toStdString();
                // Hidden files are listed too, so a leftover temporary file would fail the
                // comparison.
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { name }) << script.name << " " << bytes;
            }
        }
        // The loops above use EXPECT throughout. A failing ASSERT would return before this line
        // and leave the replaced calls in place for later tests.
        AtomicFile::setFileSystemCalls(saved);
    }
}

TEST(ExportFileName, OneHugeCharacterIsCutBetweenCodePoints)
{
    // One visible character of 1 + 400 × 2 = 801 bytes. Cutting only at character boundaries would
    // leave nothing of it, so the cut has to fall inside.
    const QString zalgo = QStringLiteral("a") + repeated(QStringLiteral("\u0301"), 400);
    const QString name = exportFileName(zalgo, ExportFormat::png);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.startsWith(QStringLiteral("a\u0301")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
}

TEST(DefaultExportName, EnglishTwelveHourClock)
{
    struct Case {
        QDate date;
        QTime time;
        const char* expected;
    };
    // The hour has no leading zero, while minutes and seconds have two digits. Hour 0 is written
    // as 12 AM, hour 12 as 12 PM and hour 14 as 2 PM.
    const Case cases[] = {
        { { 2025, 3, 5 }, { 14, 7, 9 }, "Screenshot 2025-03-05 at 2.07.09 PM" },
        { { 2025, 12, 31 }, { 0, 0, 0 }, "Screenshot 2025-12-31 at 12.00.00 AM" },
        { { 2024, 1, 2 }, { 12, 30, 59 }, "Screenshot 2024-01-02 at 12.30.59 PM" },
        { { 2024, 7, 4 }, { 9, 5, 1 }, "Screenshot 2024-07-04 at 9.05.01 AM" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultExportName(QDateTime(c.date, c.time)), QString::fromLatin1(c.expected));
    // A moment given in another zone is named in local time.
    const QDateTime local(QDate(2025, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(defaultExportName(local.toUTC()), QStringLiteral("Screenshot 2025-03-05 at 2.07.09 PM"));
}
