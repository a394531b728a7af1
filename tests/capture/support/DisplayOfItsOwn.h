#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

// Qt reads its screens once, when the application starts: a test of another screen layout or
// scale starts an X server of its own and runs tests of this very binary on it (their names end in
// "Inside", and they skip themselves unless `insideVariable` is set).
inline constexpr const char* insideVariable = "PIXORANDA_INSIDE_OWN_DISPLAY";

inline bool runsInside()
{
    return qEnvironmentVariableIsSet(insideVariable);
}

class DisplayOfItsOwn final {
public:
    explicit DisplayOfItsOwn(const QString& screenSize)
    {
        m_server.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screenSize + "x24" });
        if (m_server.waitForStarted(5000) && QTest::qWaitFor([&] { return m_server.canReadLine(); }, 10000))
            m_environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed()));
    }
    ~DisplayOfItsOwn()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    bool isReady() const { return m_environment.contains(QStringLiteral("DISPLAY")); }
    // The test process's environment on this display.
    QProcessEnvironment& environment() { return m_environment; }

    // Runs a program on this display; true when it ends well.
    bool run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Runs the tests of this binary that match `filter` on this display and expects them to pass.
    void expectInsideTestsPass(const QString& filter) const
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
        QProcess inside;
        inside.setProcessEnvironment(environment);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
        ASSERT_TRUE(inside.waitForStarted(5000));
        const bool finished = QTest::qWaitFor([&] { return inside.state() == QProcess::NotRunning; }, 120000);
        const QByteArray output = inside.readAll();
        EXPECT_TRUE(finished);
        EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
        EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
        if (qEnvironmentVariableIsSet("PIXORANDA_SHOW_INSIDE"))
            std::fputs(output.constData(), stderr);
        inside.kill();
        inside.waitForFinished(5000);
    }

private:
    QProcess m_server;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

}
