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

TEST(AtomicFile, APreparedFileAppearsOnlyOnCommitAndVanishesWhenDropped)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/prepared");
    QDir().mkpath(folder);
    const QString kept = folder + QStringLiteral("/kept.png");
    const QString dropped = folder + QStringLiteral("/dropped.png");
    {
        auto first = AtomicFile::prepare(kept, "picture");
        auto second = AtomicFile::prepare(dropped, "other");
        ASSERT_TRUE(first.has_value() && second.has_value());
        EXPECT_FALSE(QFile::exists(kept));
        const QStringList pending = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(pending.size(), 2);
        for (const QString& name : pending)
            EXPECT_TRUE(AtomicFile::isTemporaryName(name)) << name.toStdString();
        ASSERT_TRUE(first->commit().has_value());
        EXPECT_TRUE(first->commit().has_value()); // a second commit changes nothing
    }
    EXPECT_EQ(readAll(kept), "picture");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("kept.png") });
    EXPECT_TRUE(AtomicFile::syncFolder(folder).has_value());
    EXPECT_FALSE(AtomicFile::syncFolder(folder + QStringLiteral("/missing")).has_value());
}

TEST(AtomicFile, TemporaryNamesAreRecognised)
{
    struct Case { const char* name; bool temporary; };
    for (const auto& [name, temporary] : std::initializer_list<Case> {
             { ".index.json.a1B2c3", true }, { ".20250107-131503-000-abc.png.XyZ123", true },
             { "index.json", false }, { ".hidden", false }, { ".index.json.abc", false },
             { "x.png.a1B2c3", false }, { ".index.json.a1-2c3", false } })
        EXPECT_EQ(AtomicFile::isTemporaryName(QString::fromLatin1(name)), temporary) << name;
}
