#include "platform/ReduceMotion.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

bool gsettingsSet(const char* value)
{
    return QProcess::execute(QStringLiteral("gsettings"),
               { QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                   QString::fromLatin1(value) })
        == 0;
}

}

// The desktop's setting through the keyfile backend in the test's own config folder, changed by
// another process as a settings program would.
TEST(DesktopReduceMotion, FollowsTheDesktopsAnimationSetting)
{
    qputenv("GSETTINGS_BACKEND", "keyfile");
    ASSERT_TRUE(gsettingsSet("true"));
    DesktopReduceMotion& reduceMotion = DesktopReduceMotion::shared();
    EXPECT_FALSE(reduceMotion.isOn());

    QSignalSpy changes(&reduceMotion, &ReduceMotion::changed);
    ASSERT_TRUE(gsettingsSet("false"));
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(changes.takeFirst().at(0).toBool());
    EXPECT_TRUE(reduceMotion.isOn());

    ASSERT_TRUE(gsettingsSet("true"));
    ASSERT_TRUE(changes.count() > 0 || changes.wait(5000));
    EXPECT_FALSE(reduceMotion.isOn());
}
