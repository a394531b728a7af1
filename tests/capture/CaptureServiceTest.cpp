#include "capture/CaptureService.h"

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
    for (const auto& [trusted, count, appName, note] : std::initializer_list<Case> {
             { false, 0, std::nullopt, askForAccessibility },
             { false, 50, QStringLiteral("Files"), askForAccessibility },
             { true, 0, std::nullopt, QStringLiteral("This app") + notShared },
             { true, 2, std::nullopt, QStringLiteral("This app") + notShared },
             { true, 1, QStringLiteral("Files"), QStringLiteral("Files") + notShared },
             { true, 3, QStringLiteral("Files"), std::nullopt },
         }) {
        const std::vector<UIElementSnapshot> elements(count);
        EXPECT_EQ(CaptureService::elementsNote(elements, appName, trusted), note) << trusted << " " << count;
    }
}
