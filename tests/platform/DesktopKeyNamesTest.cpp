/*
 * Compares the text that desktopKeyText gives for key sequences with the exact text expected.
 */
#include "platform/DesktopKeyNames.h"

#include <gtest/gtest.h>

using namespace pixoranda;

// The modifiers are combined as flags, so the order they are written in can't matter: the second
// case starts with META and still reads "Ctrl+Alt+Super+V". A sequence of two combinations is
// joined by a comma and a space.
TEST(DesktopKeyNames, WritesTheLogoKeyAsSuperAfterTheOtherModifiers)
{
    struct Case {
        QKeySequence keys;
        const char* text;
    };
    for (const auto& [keys, text] : std::initializer_list<Case> {
             { QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_3), "Ctrl+Alt+Super+3" },
             { QKeySequence(Qt::META | Qt::CTRL | Qt::ALT | Qt::Key_V), "Ctrl+Alt+Super+V" },
             { QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+," },
             { QKeySequence(Qt::CTRL | Qt::Key_Q), "Ctrl+Q" },
             { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "Ctrl+Shift+Z" },
             { QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_S), "Shift+Super+S" },
             { QKeySequence(Qt::Key_Escape), "Esc" },
             { QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_C), "Ctrl+K, Ctrl+C" },
             { QKeySequence(), "" },
         })
        EXPECT_EQ(desktopKeyText(keys).toStdString(), text);
}
