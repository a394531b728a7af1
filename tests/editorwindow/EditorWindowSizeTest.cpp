/*
 * Checks the size an editor window opens at, the text form of that size and the window's title,
 * all without opening a window. Writing and parsing the text mirror each other, and parsing yields
 * an optional size, the same type the opening size takes as its memory, so unreadable text amounts
 * to no memory. Most checks are tables of independent rows that share no state, so a row can be
 * added or moved freely.
 */
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/EditorWindowSize.h"

#include <gtest/gtest.h>

namespace pixoranda {

using namespace EditorWindowSize;

// Each axis is worked out alone: the smaller of 95% of the screen and the remembered size, or 1440
// by 900 without one, then raised to at least 1000 by 600. A missing screen counts as 1440 by 900.
TEST(EditorWindowSize, OpeningSizeTakesTheSmallerOfScreenAndMemoryThenTheMinimum)
{
    struct Case {
        std::optional<Size> screen;
        std::optional<Size> remembered;
        Size expected;
    };
    // For a 2000 by 1200 screen and a memory of 2500 by 500, the width is min(1900, 2500) = 1900
    // and the height min(1140, 500) = 500, raised to 600. The minimum wins even over a smaller
    // screen, as in the 900 by 500 row.
    for (const auto& [screen, remembered, expected] : std::initializer_list<Case> {
             { Size { 2000, 1200 }, Size { 1600, 800 }, { 1600, 800 } },
             { Size { 2000, 1200 }, std::nullopt, { 1440, 900 } },
             { Size { 1200, 700 }, std::nullopt, { 1140, 665 } },
             { Size { 900, 500 }, std::nullopt, { 1000, 600 } },
             { Size { 2000, 1200 }, Size { 2500, 500 }, { 1900, 600 } },
             { std::nullopt, std::nullopt, { 1368, 855 } },
             { std::nullopt, Size { 1200, 700 }, { 1200, 700 } },
             { Size { 2560, 1600 }, std::nullopt, { 1440, 900 } },
         })
        EXPECT_EQ(openingSize(screen, remembered), expected)
            << (screen ? screen->width : -1) << " " << (remembered ? remembered->width : -1);
}

TEST(EditorWindowSize, OnlyTwoFinitePositiveNumbersInBracesCount)
{
    struct Case {
        const char* text;
        std::optional<Size> expected;
    };
    // Spaces around the braces and numbers are accepted, but nothing else may follow the closing
    // brace. Huge finite values such as 1e30 pass, as parsing sets no upper limit, while 1e400
    // overflows a double and is refused.
    for (const auto& [text, expected] : std::initializer_list<Case> {
             { "{1600, 800}", Size { 1600, 800 } },
             { " { 1200.5 ,700 } ", Size { 1200.5, 700 } },
             { "{1e30, 1e30}", Size { 1e30, 1e30 } },
             { "", std::nullopt },
             { "1600 800", std::nullopt },
             { "{1600}", std::nullopt },
             { "{1600, 800, 3}", std::nullopt },
             { "{0, 800}", std::nullopt },
             { "{1600, 0}", std::nullopt },
             { "{-1600, 800}", std::nullopt },
             { "{nan, 800}", std::nullopt },
             { "{inf, 800}", std::nullopt },
             { "{1e400, 800}", std::nullopt },
             { "{wide, tall}", std::nullopt },
             { "{1600, 800}junk", std::nullopt },
         })
        EXPECT_EQ(parseSizeString(QString::fromUtf8(text)), expected) << text;
    // A number too large for a double is no size either.
    EXPECT_EQ(parseSizeString(QStringLiteral("{%1, 900}").arg(QString(1000, QLatin1Char('9')))), std::nullopt);
}

TEST(EditorWindowSize, SizeStringReadsBack)
{
    EXPECT_EQ(sizeString({ 1440, 900 }), QStringLiteral("{1440, 900}"));
    // A fraction must survive the round trip, while whole numbers are written without decimals.
    EXPECT_EQ(parseSizeString(sizeString({ 1234.5, 777 })), (Size { 1234.5, 777 }));
}

TEST(EditorWindowTitle, NamesTheWindowOrTheKindOfCapture)
{
    struct Case {
        Capture::Kind kind;
        std::optional<QString> app;
        std::optional<QString> title;
        QString expected;
    };
    // A title that is present but empty still brings the separator, unlike an absent one. Displays
    // and areas have fixed names and ignore the application and title.
    for (const auto& [kind, app, title, expected] : std::initializer_list<Case> {
             { Capture::Kind::window, QStringLiteral("Notes"), QStringLiteral("Shopping"), QStringLiteral("Notes – Shopping") },
             { Capture::Kind::window, QStringLiteral("Notes"), std::nullopt, QStringLiteral("Notes") },
             { Capture::Kind::window, std::nullopt, QStringLiteral("Shopping"), QStringLiteral("Shopping") },
             { Capture::Kind::window, QStringLiteral("Notes"), QString(), QStringLiteral("Notes – ") },
             { Capture::Kind::window, std::nullopt, std::nullopt, QString() },
             { Capture::Kind::display, QStringLiteral("Notes"), QStringLiteral("Display 1"), QStringLiteral("Full Screen") },
             { Capture::Kind::area, std::nullopt, std::nullopt, QStringLiteral("Selected Area") },
         }) {
        Capture capture;
        capture.kind = kind;
        capture.appName = app;
        capture.windowTitle = title;
        EXPECT_EQ(EditorWindowController::editorTitle(capture), expected) << expected.toStdString();
    }
}

}
