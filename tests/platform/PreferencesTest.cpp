#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;
using Json = nlohmann::json;

TEST(Paths, FollowTheXdgVariablesAndAreCreatedPrivate)
{
    const QString folder = Paths::cacheFolder();
    EXPECT_TRUE(folder.startsWith(test::temporaryHome()));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Pixoranda")));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

TEST(Preferences, TypedValuesSurviveAReload)
{
    const QString path = Paths::configFolder() + QStringLiteral("/Typed.conf");
    {
        Preferences prefs(path);
        QSignalSpy spy(&prefs, &Preferences::changed);
        prefs.setBool(QStringLiteral("curvedArrows"), true);
        prefs.setDouble(QStringLiteral("zoom"), 0.1 + 0.2);
        prefs.setString(QStringLiteral("deviceKind"), QStringLiteral("phone"));
        prefs.setDate(QStringLiteral("mcp.lastConnectedAt"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        prefs.setJson(QStringLiteral("frameStyle"), Json { { "padding", 48 }, { "name", "a/b" } });
        prefs.setBool(QStringLiteral("gone"), true);
        prefs.remove(QStringLiteral("gone"));
        EXPECT_EQ(spy.count(), 7);
        EXPECT_EQ(spy.last().first().toString(), QStringLiteral("gone"));
        prefs.sync();
    }
    Preferences prefs(path);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("curvedArrows")), true);
    EXPECT_EQ(prefs.doubleValue(QStringLiteral("zoom")), 0.1 + 0.2);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("deviceKind")), QStringLiteral("phone"));
    EXPECT_EQ(prefs.dateValue(QStringLiteral("mcp.lastConnectedAt"))->toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(prefs.jsonValue(QStringLiteral("frameStyle")), (Json { { "padding", 48 }, { "name", "a/b" } }));
    EXPECT_FALSE(prefs.contains(QStringLiteral("gone")));
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("missing")).has_value());
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("missing"), true));
}

TEST(Preferences, UnreadableValuesReadAsAbsent)
{
    Preferences prefs(Paths::configFolder() + QStringLiteral("/Broken.conf"));
    prefs.setString(QStringLiteral("frameStyle"), QStringLiteral("{not json"));
    prefs.setString(QStringLiteral("flag"), QStringLiteral("maybe"));
    EXPECT_FALSE(prefs.jsonValue(QStringLiteral("frameStyle")).has_value());
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(prefs.dateValue(QStringLiteral("flag")).has_value());
}

namespace {

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

}

// A lock a killed writer left (empty, half-written, or whole but naming a process that is gone)
// is taken over at once, not after QSettings' 30 s; a lock a live writer holds is waited for, off
// the caller's thread.
TEST(Preferences, ALockWhoseOwnerIsGoneDoesNotHoldUpTheWrite)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(5000));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    struct Case {
        const char* name;
        QByteArray lock;
    };
    const Case cases[] {
        { "an empty lock", {} },
        // Cut before its first line ended: QLockFile cannot read a process from it.
        { "a half-written lock", "4" },
        { "the lock of a process that is gone", QByteArray::number(gone.processId()) + "\npixoranda\n" + host + "\n" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Paths::configFolder() + QStringLiteral("/Killed%1.conf").arg(++n);
        writeText(path + QStringLiteral(".lock"), c.lock);
        Preferences prefs(path);
        QElapsedTimer elapsed;
        elapsed.start();
        prefs.setString(QStringLiteral("deviceKind"), QStringLiteral("phone"));
        EXPECT_EQ(prefs.stringValue(QStringLiteral("deviceKind")), QStringLiteral("phone")) << "read back at once";
        // Half of QSettings' stale time: a write that waited for the lock's age takes longer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileText(path).contains("deviceKind=phone"); }, 15000));
        EXPECT_LT(elapsed.elapsed(), 15000);
        // The new file is in place a moment before its writer lets go of its own lock: the check
        // waits for the write to end.
        prefs.sync();
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
    }

    // A live writer's lock is left alone until it lets go; the setter does not wait for it.
    const QString path = Paths::configFolder() + QStringLiteral("/Held.conf");
    QLockFile held(path + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    Preferences prefs(path);
    prefs.setString(QStringLiteral("deviceKind"), QStringLiteral("tablet"));
    QTest::qWait(500);
    EXPECT_FALSE(fileText(path).contains("deviceKind=tablet")) << "written under a live lock";
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".lock")));
    held.unlock();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileText(path).contains("deviceKind=tablet"); }, 15000));
}

// No setting holds more than 1 MiB: a larger stored value is dropped when the file is read, and
// out of the file, so that no later write reads and rewrites it.
TEST(Preferences, ValuesNoSettingHoldsAreDroppedWhenRead)
{
    struct Case {
        qsizetype bytes;
        bool kept;
    };
    int n = 0;
    for (const auto& [bytes, kept] : std::initializer_list<Case> { { Preferences::largestValueBytes, true },
             { Preferences::largestValueBytes + 1, false }, { 50 << 20, false } }) {
        SCOPED_TRACE(bytes);
        const QString path = Paths::configFolder() + QStringLiteral("/Large%1.conf").arg(++n);
        writeText(path, "[General]\ncurvedArrows=true\nframeStyle=" + QByteArray(bytes, 'x') + "\ndeviceKind=phone\n");
        Preferences prefs(path);
        EXPECT_EQ(prefs.contains(QStringLiteral("frameStyle")), kept);
        EXPECT_EQ(prefs.boolValue(QStringLiteral("curvedArrows")), true);
        EXPECT_EQ(prefs.stringValue(QStringLiteral("deviceKind")), QStringLiteral("phone"));
        prefs.setBool(QStringLiteral("curvedArrows"), false);
        prefs.sync();
        EXPECT_EQ(QFileInfo(path).size() > bytes, kept);
        EXPECT_TRUE(fileText(path).contains("curvedArrows=false"));
    }
}

// A write killed at its last step leaves its lock and Qt's copy of the file beside the file; the
// running copy sweeps them at start, and nothing the user made: files of the same name form from
// before that write, or made or written over a second after it, and names Qt never makes.
TEST(Preferences, WhatAKilledWriteLeftIsSweptAndTheUsersOwnFilesStay)
{
    const QString folder = Paths::configFolder() + QStringLiteral("/killed-write");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Pixoranda.conf");
    writeText(path, "[General]\ncurvedArrows=true\n");
    struct Planted {
        QString name;
        bool stays;
    };
    const Planted planted[] = {
        { QStringLiteral("Pixoranda.conf.Backup"), true },
        { QStringLiteral("Pixoranda.conf.backup"), true },
        { QStringLiteral("Pixoranda.conf.v2OLD1"), true },
        { QStringLiteral("Pixoranda.conf.Q1w2E3"), true },
        { QStringLiteral("Pixoranda.conf.abc"), true },
        { QStringLiteral("Other.conf.aBcDeF"), true },
        // Qt's lock for taking a stale lock over, which a kill can leave too.
        { QStringLiteral("Pixoranda.conf.lock.rmlock"), false },
    };
    const std::int64_t hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
    for (const Planted& file : planted) {
        writeText(folder + u'/' + file.name, "[General]\ncurvedArrows=false\n");
        const timespec times[2] = { { hourAgo, 0 }, { hourAgo, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + u'/' + file.name).constData(), times, 0), 0);
    }
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    QProcess writer;
    writer.start(QStringLiteral(PIXORANDA_KILLED_PREFERENCES_WRITE), { path });
    ASSERT_TRUE(writer.waitForFinished(15000));
    if (writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 77)
        GTEST_SKIP() << "this system cannot stop a process at a rename (no seccomp filters)";
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : before)
        left.removeAll(name);
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    ASSERT_TRUE(left.contains(QStringLiteral("Pixoranda.conf.lock"))) << left.join(u' ').toStdString();
    left.removeAll(QStringLiteral("Pixoranda.conf.lock"));
    const QString leftover = left.front();
    ASSERT_TRUE(leftover.startsWith(QStringLiteral("Pixoranda.conf."))) << leftover.toStdString();

    // What a user does a second after the kill: copies of the file under names of Qt's form, one
    // of them over the backup planted before.
    QThread::sleep(1);
    const QString madeAfter[] = { QStringLiteral("Pixoranda.conf.Crashd"), QStringLiteral("Pixoranda.conf.backup"),
        QStringLiteral("Pixoranda.conf.kEptIt") };
    for (const QString& name : madeAfter)
        writeText(folder + u'/' + name, fileText(path));

    Preferences prefs(path);
    prefs.sweepLeftovers();
    prefs.sync();
    EXPECT_FALSE(QFile::exists(folder + u'/' + leftover)) << leftover.toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
    for (const Planted& file : planted)
        EXPECT_EQ(QFile::exists(folder + u'/' + file.name), file.stays) << file.name.toStdString();
    for (const QString& name : madeAfter)
        EXPECT_TRUE(QFile::exists(folder + u'/' + name)) << name.toStdString() << ", made a second after the killed write";
    EXPECT_EQ(prefs.boolValue(QStringLiteral("curvedArrows")), true);
    EXPECT_FALSE(prefs.contains(QStringLiteral("killedWrite"))) << "the killed write never landed";
}

// Without a usable HOME the home is the account's, from the password database, never "/".
TEST(Paths, TheHomeComesFromThePasswordDatabaseWithoutHOME)
{
    const QByteArray saved = qgetenv("HOME");
    const QString account = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir);
    struct Case {
        std::optional<QByteArray> home;
        QString expected;
    };
    for (const auto& [home, expected] : std::initializer_list<Case> { { std::nullopt, account }, { QByteArray(), account },
             { QByteArray("relative/home"), account }, { QByteArray("/elsewhere/home/"), QStringLiteral("/elsewhere/home") } }) {
        if (home)
            qputenv("HOME", *home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(Paths::homeFolder(), expected) << (home ? home->toStdString() : "unset");
    }
    qputenv("HOME", saved);
}
