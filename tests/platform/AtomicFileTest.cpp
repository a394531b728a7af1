#include "platform/AtomicFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>

using namespace pixoranda;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFile)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/atomic");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.json");
    ASSERT_TRUE(AtomicFile::write(path, "first").has_value());
    ASSERT_TRUE(AtomicFile::write(path, "second").has_value());
    EXPECT_EQ(readAll(path), "second");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AWriteThatFailsMidwayKeepsTheOldFile)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/midway");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/data.bin");
    const QByteArray old(10000, 'o');
    ASSERT_TRUE(AtomicFile::write(path, old).has_value());

    // A file-size limit below the new contents makes write() fail partway through, as a full disk does.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result = AtomicFile::write(path, QByteArray(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().contains(path));
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AnUnwritableFolderGivesAnError)
{
    // Root may write anywhere, but nobody can create a file under a regular file.
    const QString blocker = test::temporaryHome() + QStringLiteral("/plain-file");
    ASSERT_TRUE(AtomicFile::write(blocker, "x").has_value());
    const auto result = AtomicFile::write(blocker + QStringLiteral("/inside.json"), "data");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}
