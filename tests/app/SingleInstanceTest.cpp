#include "app/SingleInstance.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(SingleInstance, SocketPathsLongerThanTheSocketAddressAreRefused)
{
    const QString base = QStringLiteral("/tmp/");
    struct Case { qsizetype length; bool accepted; };
    for (const auto& [length, accepted] : std::initializer_list<Case> { { 60, true }, { 107, true }, { 108, false }, { 300, false } }) {
        const QString path = base + QString(length - base.size(), u'a');
        const auto error = SingleInstance::socketPathError(path);
        EXPECT_EQ(!error.has_value(), accepted) << length;
        if (error) {
            EXPECT_TRUE(error->contains(QStringLiteral("107"))) << error->toStdString();
        }
    }
    // Bytes count, not characters.
    EXPECT_TRUE(SingleInstance::socketPathError(base + QString(60, QChar(0x00E9))).has_value());
}

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningCopyAndEnds)
{
    SingleInstance running(Paths::dataFolder());
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    std::vector<QStringList> requests;
    running.onRequest = [&](const QStringList& files) { requests.push_back(files); };

    const QString folder = test::temporaryHome();
    const auto start = [&](const QStringList& arguments) {
        auto* process = new QProcess;
        process->setWorkingDirectory(folder);
        process->start(QStringLiteral(PIXORANDA_EXECUTABLE), arguments);
        return std::unique_ptr<QProcess>(process);
    };
    const auto waitForExit = [](QProcess& process) {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    };

    auto withFiles = start({ QStringLiteral("a.png"), QStringLiteral("/elsewhere/b.jpg"), QStringLiteral("--unknown") });
    ASSERT_TRUE(waitForExit(*withFiles)) << withFiles->readAllStandardError().toStdString();
    EXPECT_EQ(withFiles->exitCode(), 0) << withFiles->readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 2000));
    EXPECT_EQ(requests[0], (QStringList { QDir(folder).absoluteFilePath(QStringLiteral("a.png")), QStringLiteral("/elsewhere/b.jpg") }));

    auto bare = start({});
    ASSERT_TRUE(waitForExit(*bare));
    EXPECT_EQ(bare->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 2000));
    EXPECT_TRUE(requests[1].isEmpty()) << "a start without files asks for the settings";

    // Once the running copy lets go, the next start becomes the running copy itself.
    running.release();
    SingleInstance next(Paths::dataFolder());
    EXPECT_EQ(next.claim({}), SingleInstance::Role::primary);
}

TEST(SingleInstance, ALockLeftByACopyThatDiedIsTakenOver)
{
    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/crashed"));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    QFile lock(SingleInstance::lockPath(folder));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\npixoranda\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile socket(SingleInstance::socketPath(folder));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance instance(folder);
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::primary);
    EXPECT_TRUE(instance.error().isEmpty()) << instance.error().toStdString();
}
