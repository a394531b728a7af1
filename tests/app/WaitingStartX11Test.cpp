// A start that finds the running copy closing: that copy has stopped listening (the first step of
// its quit) and still holds the one-copy lock, here held by this test through the same class, so
// its quit lasts as long as the test wants. The real executable is the start that waits.
#include "AccessibilityHarness.h"
#include "app/SingleInstance.h"
#include "platform/Paths.h"
#include "support/RunningPixoranda.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

class WaitingStart : public testing::Test {
protected:
    void SetUp() override
    {
        home = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/closing-copy"));
        closing = std::make_unique<SingleInstance>(Paths::ensureFolder(home + QStringLiteral("/Pixoranda")));
        ASSERT_EQ(closing->claim({}), SingleInstance::Role::primary);
        closing->stopListening();
    }

    // A start of the executable with a file to open, once it has said on standard error that it
    // waits; null when it did not say so in time.
    std::unique_ptr<QProcess> waitingStart()
    {
        auto start = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        start->setProcessEnvironment(environment);
        start->setStandardOutputFile(QProcess::nullDevice());
        start->start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("/elsewhere/a.png") });
        errors.clear();
        const bool waits = start->waitForStarted(test::slowDeadlineMs) && test::waitUntil([&] {
            errors += QString::fromUtf8(start->readAllStandardError());
            return errors.contains(QStringLiteral("Waiting for the running copy of Pixoranda to close"));
        }, test::slowDeadlineMs);
        if (waits)
            return start;
        ADD_FAILURE() << "the start does not say that it waits: " << errors.toStdString();
        start->kill();
        start->waitForFinished(5000);
        return nullptr;
    }

    QString home;
    std::unique_ptr<SingleInstance> closing;
    QString errors;
};

}

// Ctrl+C in the terminal, or the session's SIGTERM, ends the wait at once: the start ends as a quit
// does, having become nothing.
TEST_F(WaitingStart, EndsAtOnceOnSigintOrSigterm)
{
    for (const int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        const std::unique_ptr<QProcess> start = waitingStart();
        ASSERT_TRUE(start);
        QElapsedTimer sent;
        sent.start();
        ASSERT_EQ(::kill(pid_t(start->processId()), signal), 0);
        const bool ended = start->waitForFinished(SingleInstance::quitWaitMs + test::slowDeadlineMs);
        EXPECT_LT(sent.elapsed(), 500 * test::slowdown);
        ASSERT_TRUE(ended);
        EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start->exitCode(), 0);
    }
}

// A quit that outlasts the wait: the user, who may have started it from a launcher with no
// terminal, is told in a window that the running copy is still closing, and standard error says
// the same.
TEST_F(WaitingStart, AQuitThatOutlastsTheWaitIsToldInAWindow)
{
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    test::setToolkitAccessibility(true);
    const std::unique_ptr<QProcess> start = waitingStart();
    ASSERT_TRUE(start);

    const std::optional<WindowInfo> alert = test::listedWindowOf(start->processId(), SingleInstance::quitWaitMs + test::slowDeadlineMs);
    ASSERT_TRUE(alert) << "no window of the start: " << errors.toStdString();
    const QString told = QStringLiteral("The running copy of Pixoranda is still closing. Start Pixoranda again once it has closed.");
    EXPECT_TRUE(test::waitUntil([&] { return test::named(test::walkWindows(alert->bounds), told) != nullptr; }, test::slowDeadlineMs))
        << "the window does not say: " << told.toStdString();
    errors += QString::fromUtf8(start->readAllStandardError());
    EXPECT_TRUE(errors.contains(told)) << errors.toStdString();

    // The window is the start's last word, and SIGTERM ends it as it ends the running app.
    ASSERT_EQ(::kill(pid_t(start->processId()), SIGTERM), 0);
    ASSERT_TRUE(start->waitForFinished(test::slowDeadlineMs));
    EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start->exitCode(), 1);
}
