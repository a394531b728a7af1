#include <QProcess>
#include <gtest/gtest.h>

// The listeners that the session bus's thread delivers to, kept as long as the application runs,
// are gone before its event loop is taken apart. One that outlived the application object was
// handed a late portal answer while the loop went, and the exit crashed.
TEST(BusListenersAtExit, EndBeforeTheApplicationObjectGoes)
{
    QProcess program;
    program.start(QStringLiteral(PIXORANDA_BUS_LISTENERS_AT_EXIT));
    ASSERT_TRUE(program.waitForFinished(30000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput().trimmed().toStdString(), "0") << program.readAllStandardError().toStdString();
}
