#pragma once
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

// Runs xdotool with the event loop turning, so the windows of this process receive what it sends
// (an overlay waiting for a drag or a key).
inline void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

}
