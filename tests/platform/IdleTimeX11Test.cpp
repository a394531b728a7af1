/*
 * Checks that secondsSinceLastInput grows while no key is pressed and starts over when another X
 * client sends one.
 */
#include "platform/IdleTime.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(IdleTime, AKeyFromAnyClientResetsTheIdleTime)
{
    ASSERT_TRUE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("shift") }) == 0);
    QTest::qWait(1200);
    const std::optional<double> before = secondsSinceLastInput();
    ASSERT_TRUE(before.has_value());
    // The wait was 1.2 seconds, so at least 1.0 leaves some room for coarse timing.
    EXPECT_GE(*before, 1.0);
    ASSERT_TRUE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("shift") }) == 0);
    const std::optional<double> after = secondsSinceLastInput();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, 0.5);
}
