/*
 * Checks what HotKeys does without an X display: how key codes and modifier bits are translated,
 * and how registration fails.
 */
#include "platform/HotKeys.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(HotKeys, KeyPositionsAndModifiersMapToXKeys)
{
    EXPECT_EQ(HotKeys::keySymbol(20), uint32_t('3'));
    EXPECT_EQ(HotKeys::keySymbol(21), uint32_t('4'));
    EXPECT_EQ(HotKeys::keySymbol(9), uint32_t('v'));
    EXPECT_EQ(HotKeys::keySymbol(0), uint32_t('a'));
    EXPECT_EQ(HotKeys::keySymbol(10), std::nullopt); // the key left of 1 on ISO boards only
    EXPECT_EQ(HotKeys::keySymbol(999), std::nullopt);
    // 0x1900 is 0x1000 + 0x0800 + 0x0100, three bits that give three modifiers.
    EXPECT_EQ(HotKeys::qtModifiers(0x1900), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(HotKeys::qtModifiers(0x0200), Qt::ShiftModifier);
}

TEST(HotKeys, WithoutADisplayEachShortcutLogsAndStillUsesUpItsIdentifier)
{
    test::StderrCapture log;
    int ran = 0;
    HotKeys hotKeys;
    hotKeys.registerHotKeys({ { 20, 0x1900, [&] { ++ran; } }, { 21, 0x1900, [&] { ++ran; } } });
    hotKeys.registerHotKeys({ { 9, 0x1900, [&] { ++ran; } } });
    EXPECT_EQ(log.lines(QStringLiteral("Corvatile: ")),
        (QStringList {
            QStringLiteral("Corvatile: couldn't register hot key 20; another app may be using it."),
            QStringLiteral("Corvatile: couldn't register hot key 21; another app may be using it."),
            QStringLiteral("Corvatile: couldn't register hot key 9; another app may be using it."),
        }));
    // The failed shortcuts used up 1, 2 and 3 across both calls, so 4 comes next.
    EXPECT_EQ(hotKeys.nextID(), 4u);
    EXPECT_TRUE(hotKeys.registeredIDs().empty());
    // 1 to 3 failed to register, and 0 and 4 were not given to a shortcut, so none of these may
    // run an action.
    for (uint32_t id : { 0u, 1u, 2u, 3u, 4u })
        hotKeys.runAction(id);
    EXPECT_EQ(ran, 0);
}
