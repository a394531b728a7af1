/*
 * Checks, without taking a capture, how two user-visible texts are chosen: the note about missing
 * interface elements and the name given to a display.
 */
#include "capture/CaptureService.h"
#include "capture/CaptureServiceWork.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(CaptureServiceElementsNote, AsksForAccessibilityOrNamesTheAppThatSharesTooLittle)
{
    const QString askForAccessibility
        = QStringLiteral("Turn on Accessibility for Pixoranda to get hover highlights. You can still drag to draw.");
    const QString notShared = QStringLiteral(" doesn't share its interface with Accessibility. Drag to draw instead.");
    struct Case {
        bool trusted;
        size_t elements;
        std::optional<QString> appName;
        std::optional<QString> note;
    };
    // Permission is looked at first: 50 elements without it still ask for accessibility. With
    // permission the count decides, as 2 elements give the note and 3 give none. A missing name
    // becomes "This app".
    for (const auto& [trusted, count, appName, note] : std::initializer_list<Case> {
             { false, 0, std::nullopt, askForAccessibility },
             { false, 50, QStringLiteral("Files"), askForAccessibility },
             { true, 0, std::nullopt, QStringLiteral("This app") + notShared },
             { true, 2, std::nullopt, QStringLiteral("This app") + notShared },
             { true, 1, QStringLiteral("Files"), QStringLiteral("Files") + notShared },
             { true, 3, QStringLiteral("Files"), std::nullopt },
         }) {
        // Default-made elements will do, because the cases differ only in how many there are.
        const std::vector<UIElementSnapshot> elements(count);
        EXPECT_EQ(CaptureService::elementsNote(elements, appName, trusted), note) << trusted << " " << count;
    }
}

TEST(CaptureServiceDisplayName, MakerAndModelFromTheMonitorElseTheConnector)
{
    struct Case {
        const char* manufacturer;
        const char* model;
        const char* connector;
        const char* name;
    };
    // Names are trimmed before they are tested for being empty, so a maker of one space falls
    // through to the connector "DP-2". A model that already begins with its maker is used alone:
    // "DELL" and "DELL U2720Q" do not become "DELL DELL U2720Q".
    for (const auto& [manufacturer, model, connector, name] : std::initializer_list<Case> {
             { "Dell Inc.", "U2720Q", "DP-1", "Dell Inc. U2720Q" },
             { "DELL", "DELL U2720Q", "DP-1", "DELL U2720Q" },
             { "", "LG HDR 4K", "HDMI-1", "LG HDR 4K" },
             { "Samsung", "", "HDMI-2", "Samsung" },
             { "  AU Optronics ", " 0x573D ", "eDP-1", "AU Optronics 0x573D" },
             { "", "", "screen", "screen" },
             { " ", "", "DP-2", "DP-2" },
         })
        EXPECT_EQ(CaptureWork::displayName(QString::fromUtf8(manufacturer), QString::fromUtf8(model),
                      QString::fromUtf8(connector)).toStdString(), name);
}
