/*
 * Kills a separate process while it imports pictures, then opens the folder it left and checks
 * that index, pictures and thumbnails agree. The child is stopped at a chosen import step, after a
 * random delay, or in the middle of a burst that a folder monitor takes in. The first two share
 * runChild and expectConsistent: one ends the child, the other opens a library on the remains and
 * returns how many items it holds. Rounds of a test reuse one folder, so a later child starts from
 * what earlier kills left behind.
 */
#include "history/ScreenshotLibrary.h"
#include "history/ScreenshotMonitor.h"
#include "history/Sha256.h"
#include "platform/AtomicFile.h"
#include "support/LibraryFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

// What a kill at any moment must leave: an index that parses, and once a library has opened the
// folder, every listed picture whole, no temporary file and no picture that the index forgot, in
// the history or in the thumbnail cache, and no trash.
size_t expectConsistent(const LibraryFixture& fixture, const std::string& when)
{
    const QString thumbnails = fixture.folder + QStringLiteral("-thumbnails"); // where the child keeps them
    const QByteArray index = readFile(fixture.indexPath());
    // A kill before the first save leaves no index at all, which is fine. This check has to come
    // before the library is opened, since opening may write the index anew and hide a torn one.
    if (QFile::exists(fixture.indexPath())) {
        EXPECT_TRUE(nlohmann::json::accept(index.constData(), index.constData() + index.size())) << when;
    }

    // No age limit, so only the limit of 5 items or 1 GiB can remove shots here.
    auto library = std::make_unique<ScreenshotLibrary>(fixture.folder, ScreenshotRetention::untilCleared,
        &QDateTime::currentDateTime, thumbnails, ScreenshotLibraryLimits { 5, std::int64_t(1) << 30 });
    QSet<QString> listed;
    for (const ScreenshotItem& item : library->items()) {
        listed.insert(item.file);
        EXPECT_EQ(sha256Hex(readFile(fixture.folder + QLatin1Char('/') + item.file)), item.sha256) << when << " " << item.file.toStdString();
    }
    // The form of the library's own picture names, such as 20250107-131503-250-0123456789ab.png.
    // Names of other forms may stay in the folder unlisted.
    static const QRegularExpression pictureName(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}-[0-9a-f]{12}\\.png$"));
    for (const QString& name : folderEntries(fixture.folder)) {
        EXPECT_FALSE(AtomicFile::isTemporaryName(name)) << when << " " << name.toStdString();
        if (pictureName.match(name).hasMatch()) {
            EXPECT_TRUE(listed.contains(name)) << when << " unlisted " << name.toStdString();
        }
    }
    library->waitUntilIdle(); // the launch empties the trash behind the queue
    // Collected again after the wait, so that the thumbnails are held against the items as they
    // stand once the queued work is done.
    QSet<QString> hashes;
    for (const ScreenshotItem& item : library->items())
        hashes.insert(item.sha256);
    static const QRegularExpression thumbnailName(QStringLiteral("^([0-9a-f]{64})-(160|1400)\\.(png|jpg)$"));
    for (const QString& name : folderEntries(thumbnails)) {
        // Stricter than for the pictures: a name of another form fails here too, not just a
        // thumbnail whose hash no item has.
        const QRegularExpressionMatch match = thumbnailName.match(name);
        EXPECT_TRUE(match.hasMatch() && hashes.contains(match.captured(1))) << when << " thumbnail " << name.toStdString();
    }
    for (const QString& folder : { fixture.folder, thumbnails })
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.trash"))) << when << " " << folder.toStdString();
    return library->items().size();
}

// Runs the child to its death and tells whether it died by a crash or kill. With killAfterMs below
// zero nothing is sent from here and the child has to end itself at the given step. A child that
// exits normally gives false, which the callers take as a failed round, as the kill they meant to
// test never happened.
bool runChild(const LibraryFixture& fixture, int step, int killAfterMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PIXORANDA_LIBRARY_CRASH_CHILD), { fixture.folder, QString::number(step) });
    if (!child.waitForStarted(5000))
        return false;
    if (killAfterMs >= 0) {
        child.waitForReadyRead(20000); // its library is open: from here on it imports
        QThread::msleep(killAfterMs);
        // On Unix this is SIGKILL, which cannot be caught: no destructor or pending write of the
        // child gets to run.
        child.kill();
    }
    child.waitForFinished(20000);
    return child.exitStatus() == QProcess::CrashExit;
}

}

TEST(ScreenshotLibraryCrash, AKillAtAnyStepLeavesAConsistentHistory)
{
    LibraryFixture fixture(QStringLiteral("crash-steps"));
    // Goes up to and including thumbnailStaged, so a step added after it in the enum would not be
    // tried until this bound moves.
    for (int step = 0; step <= int(ScreenshotLibrary::ImportStep::thumbnailStaged); ++step) {
        ASSERT_TRUE(runChild(fixture, step, -1)) << "step " << step;
        // Two imports finished before the third was stopped.
        EXPECT_GE(expectConsistent(fixture, "step " + std::to_string(step)), 2u) << "step " << step;
    }
}

TEST(ScreenshotLibraryCrash, AKillAtRandomMomentsLeavesAConsistentHistory)
{
    LibraryFixture fixture(QStringLiteral("crash-random"));
    // A fixed seed gives the same delays on every run. The upper bound is exclusive: 1 to 79 ms.
    QRandomGenerator random(20250107);
    size_t held = 0;
    for (int round = 0; round < 50; ++round) {
        const int delay = int(random.bounded(1, 80));
        ASSERT_TRUE(runChild(fixture, -1, delay)) << "round " << round;
        held = expectConsistent(fixture, "round " + std::to_string(round) + " after " + std::to_string(delay) + " ms");
    }
    // held is overwritten in each round, so this speaks for the last one, whose folder has
    // gathered the imports of all the rounds.
    EXPECT_GT(held, 0u) << "the children imported something before they were killed";
}

TEST(ScreenshotLibraryCrash, AKillInTheMiddleOfABurstLosesNoneOfItsShots)
{
    LibraryFixture fixture(QStringLiteral("crash-burst"));
    const QString shots = QFileInfo(fixture.folder).absolutePath() + QStringLiteral("/Shots");
    QDir().mkpath(shots);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PIXORANDA_LIBRARY_CRASH_CHILD), { fixture.folder, QStringLiteral("monitor"), shots });
    ASSERT_TRUE(child.waitForStarted(5000));
    // The child's first output is awaited before any shot is written, so that the burst arrives
    // while it is already running.
    ASSERT_TRUE(child.waitForReadyRead(20000));

    constexpr int count = 40;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The numbers run backwards, from "Screenshot 40.png" first to "Screenshot 01.png" last.
        // Taking the shots in by name would thus give the opposite of their order of arrival, and
        // the check at the end would notice.
        names << QStringLiteral("Screenshot %1.png").arg(count - i, 2, 10, QLatin1Char('0'));
        writeFile(shots + QLatin1Char('/') + names.back(), pngBytes(7000 + i, { 200, 150 }));
    }
    // Killed once some of the burst is in, long before all of it is.
    const auto listed = [&] {
        // An index that does not parse counts as 0, so the polling below simply tries again.
        const QByteArray index = readFile(fixture.indexPath());
        return nlohmann::json::accept(index.constData(), index.constData() + index.size())
            ? nlohmann::json::parse(index.constData(), index.constData() + index.size()).size() : size_t(0);
    };
    const QDeadlineTimer started(20000);
    while (listed() < 5 && !started.hasExpired())
        QThread::msleep(2);
    child.kill();
    child.waitForFinished(20000);
    const size_t before = listed();
    ASSERT_GE(before, 5u);
    // Unless some shots are still missing, the restart below would have nothing to prove.
    ASSERT_LT(before, size_t(count)) << "the burst was over before the kill";

    // The next start takes in the rest, once each, in the order they came.
    fixture.takeLog();
    auto library = fixture.open();
    ScreenshotMonitor::Options options;
    options.checkDelay = std::chrono::milliseconds(30);
    options.readSetting = [shots] { return ScreenshotFolderSetting { shots, std::nullopt, {} }; };
    ScreenshotMonitor monitor(*library, options);
    monitor.start();
    const QDeadlineTimer deadline(20000);
    // Events are processed instead of slept through, because timers and queued signals of this
    // thread are delivered only that way.
    while (library->items().size() < size_t(count) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    LibraryFixture::settle(*library);
    ASSERT_EQ(library->items().size(), size_t(count));
    // Items are newest first: position 0 must be names[39], "Screenshot 01.png", the last one
    // written.
    for (int position = 0; position < count; ++position)
        EXPECT_EQ(library->items()[size_t(position)].originalName, names[count - 1 - position]) << "position " << position;
    // Shots listed before the kill must be recognised without being imported again, which would
    // log them as duplicates.
    for (const auto& entry : fixture.takeLog())
        EXPECT_FALSE(entry.message.contains(QStringLiteral("already in history"))) << entry.message.toStdString();
}
