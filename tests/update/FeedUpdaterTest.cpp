/*
 * Runs the updater end to end against a local HTTPS server, inside temporary folders. A test
 * publishes a signed zip and a signed feed, lets a FeedUpdater check and download, then runs the
 * stored install operation and reads the outcome from the recording delegate and the files on
 * disk. The order is serve, makeUpdater, check, install: a check needs a published feed, and an
 * install needs an announcement. Work finishes in the event loop, which the helpers turn until a
 * cycle, a relaunch or a failure is counted. The last test puts a real UpdateController with a
 * manual clock over the same updater.
 */
#include "platform/Preferences.h"
#include "support/GuiStallProbe.h"
#include "support/ReleaseServer.h"
#include "update/FeedUpdater.h"
#include "update/UpdateArchive.h"
#include "update/UpdateController.h"
#include "platform/ManualClock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

// Records what the updater tells its delegate.
struct RecordingDelegate final : UpdaterDelegate {
    std::vector<UpdateItem> announced;
    // Empty until the first announcement, and calling an empty std::function throws, so a test
    // asserts an announcement before it installs.
    std::function<void()> installNow;
    std::vector<QString> aborted;
    std::vector<std::optional<QString>> activities;
    // A count and not a flag, so that check() can tell a new cycle from one that ended earlier.
    int cycles = 0;
    // Keeps the operation instead of running it, which leaves the start of the installation to the
    // test. A later announcement replaces the stored operation.
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> install) override
    {
        announced.push_back(item);
        installNow = std::move(install);
        return true;
    }
    void didFinishUpdateCycle(const std::optional<QString>&) override { ++cycles; }
    void didAbort(const QString& error) override { aborted.push_back(error); }
    void didChangeActivity(const std::optional<QString>& activity) override { activities.push_back(activity); }
    // Restarts at once, so with this delegate nothing stands between the swap and the relaunch
    // count. The last test uses UpdateController instead, which may hold the restart back.
    void didInstallUpdate(std::function<void()> relaunch) override { relaunch(); }
};

// The parent folder must exist, and an existing file is overwritten. A failed assertion here
// leaves only this helper: the calling test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected
// contents fails without a special case.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A served release: an archive and the feed that describes it, both signed.
struct Release {
    // The defaults describe a good release, newer than the 1.0.0 the fixture installs. A test
    // changes only the field it is about.
    QString version = QStringLiteral("2.0.0");
    // The marker file must stay first: the test of a failing swap erases the first entry to get an
    // archive that is no release tree.
    std::vector<ArchiveEntry> entries {
        { QStringLiteral("PIXORANDA-RELEASE"), "2.0.0\n" },
        { QStringLiteral("bin/"), {}, S_IFDIR | 0755 },
        { QStringLiteral("bin/pixoranda"), "#!/bin/sh\necho two\n", S_IFREG | 0755 },
    };
    bool critical = false;
    const ReleaseKey* feedKey = nullptr;    // defaults to the release key
    const ReleaseKey* archiveKey = nullptr; // defaults to the release key
    // Runs after the archive is hashed and signed, so the feed still describes the bytes as they
    // were before the change.
    std::function<void(QByteArray&)> tamperArchive;
    // Changes only the address written into the feed; the server goes on speaking HTTPS.
    QString archiveScheme = QStringLiteral("https");
};

// Gives each test its own server, key, install folder at version 1.0.0 and download folder.
// Members are built in the order of their declaration and destroyed in reverse, and some of them
// depend on that.
class FeedUpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(served.isValid() && work.isValid());
        // The preferences are shared by the whole process and not owned by the fixture, so a date
        // left by an earlier test would spoil the expectation that a refused feed records none.
        Preferences::shared().remove(QStringLiteral("updates.lastCheckedAt"));
        server = std::make_unique<ReleaseServer>(served.path());
        ASSERT_TRUE(server->isReady()) << "openssl s_server did not start";
        // The install folder lies directly in the work folder, so whatever an installation leaves
        // beside it shows up in a listing of the work folder.
        installFolder = QDir(work.path()).filePath(QStringLiteral("Pixoranda"));
        downloads = QDir(work.path()).filePath(QStringLiteral("cache/updates"));
        ASSERT_TRUE(QDir().mkpath(installFolder + QStringLiteral("/bin")));
        writeFile(installFolder + QStringLiteral("/PIXORANDA-RELEASE"), "1.0.0\n");
        writeFile(installFolder + QStringLiteral("/bin/pixoranda"), "#!/bin/sh\necho one\n");
    }

    // Publishes the archive, the feed and the feed's signature. The feed names are fixed, so a
    // second call replaces the release that the next check sees.
    void serve(const Release& release)
    {
        // The release is built and signed in the work folder, then published with its headers.
        const QString name = QStringLiteral("Pixoranda-") + release.version + QStringLiteral(".zip");
        const QString archive = QDir(served.path()).filePath(QStringLiteral("build-") + name);
        ASSERT_TRUE(writeZip(archive, release.entries));
        // The signature covers the file on disk, before any tampering, and so does the digest
        // below. The size in the feed is taken after tampering.
        const QByteArray signature = (release.archiveKey ? *release.archiveKey : key).sign(archive);
        QByteArray bytes = readFile(archive);
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        if (release.tamperArchive)
            release.tamperArchive(bytes);
        server->publish(name, bytes);
        QUrl url = server->url(name);
        url.setScheme(release.archiveScheme);
        const nlohmann::json feed {
            { "version", release.version.toStdString() },
            { "url", url.toString().toStdString() },
            { "size", bytes.size() },
            { "sha256", digest.toStdString() },
            { "signature", signature.toBase64().toStdString() },
            { "critical", release.critical },
        };
        const QString feedPath = QDir(served.path()).filePath(QStringLiteral("build-feed.json"));
        // The feed goes through a file because sign() takes a path. The same file is then read
        // back for publishing, so the served bytes are exactly the signed ones.
        writeFile(feedPath, QByteArray::fromStdString(feed.dump()));
        server->publish(QStringLiteral("feed.json"), readFile(feedPath));
        server->publish(QStringLiteral("feed.json.sig"), (release.feedKey ? *release.feedKey : key).sign(feedPath).toBase64());
    }

    std::unique_ptr<FeedUpdater> makeUpdater(QUrl feed = {}, bool trusted = true) { return makeUpdaterFor(delegate, feed, trusted); }

    // The updater reports to the given delegate and its relaunch callback points back to the
    // fixture, so both must outlive it. Without `trusted` the server's authority is left out of
    // the settings and the TLS connection has to fail.
    std::unique_ptr<FeedUpdater> makeUpdaterFor(UpdaterDelegate& to, QUrl feed = {}, bool trusted = true)
    {
        FeedUpdater::Settings settings;
        settings.feed = feed.isEmpty() ? server->url(QStringLiteral("feed.json")) : feed;
        settings.publicKey = key.publicKey;
        settings.currentVersion = QStringLiteral("1.0.0");
        settings.downloadFolder = downloads;
        settings.installFolder = installFolder;
        // Counts the restart instead of starting a program.
        settings.relaunch = [this] { ++relaunches; };
        if (trusted)
            settings.extraCertificates = server->authority();
        auto updater = std::make_unique<FeedUpdater>(std::move(settings), to);
        // The tests expect one check to go on to the download and the announcement with no further
        // call.
        updater->setAutomaticallyDownloadsUpdates(true);
        return updater;
    }

    // The update controller over this fixture's updater, with a clock and an idle time of the test's.
    UpdateController::Environment controllerEnvironment(ManualClock& clock, const double& idle)
    {
        // The key given here only has to be non-empty for the controller to start: makeUpdater
        // ignores the one it receives and takes the fixture's own. The clock and the idle time are
        // held by address, so they must outlive the controller.
        return {
            .publicKey = "a2V5",
            .makeUpdater = [this](const QByteArray&, UpdaterDelegate& to) -> std::unique_ptr<Updater> { return makeUpdaterFor(to); },
            .clock = &clock,
            .idleSeconds = [&idle] { return std::optional(idle); },
        };
    }

    // Runs one background check to its end.
    void check(FeedUpdater& updater)
    {
        // Read before the check starts, so a cycle that ended earlier is not taken for this one. A
        // timeout is recorded as a failure but does not stop the test.
        const int before = delegate.cycles;
        updater.checkForUpdatesInBackground();
        EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.cycles > before; }, 20000));
        EXPECT_FALSE(updater.sessionInProgress());
    }

    // Runs the install operation to its end: a relaunch or a failure.
    void install()
    {
        // Needs a stored operation, no relaunch counted so far and no recorded failure; otherwise
        // the wait below ends before the installation does.
        delegate.installNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return relaunches > 0 || !delegate.aborted.empty(); }, 60000));
    }

    // Counts files of every name, so a partial download fails it as well. A download folder that
    // was never created lists as empty and passes.
    bool nothingStaged() const
    {
        return delegate.announced.empty() && QDir(downloads).entryList(QDir::Files).isEmpty();
    }

    QTemporaryDir served;
    QTemporaryDir work;
    // Must be declared after `served`, whose path its initializer uses.
    ReleaseKey key { served.path(), QStringLiteral("release") };
    // Declared after the folder it serves from, so it is destroyed before that folder is removed.
    std::unique_ptr<ReleaseServer> server;
    RecordingDelegate delegate;
    QString installFolder;
    QString downloads;
    int relaunches = 0;
};

}

TEST_F(FeedUpdaterTest, AGoodUpdateIsStagedAnnouncedAndInstalledBySwappingTheFolder)
{
    Release release;
    // Set only to prove that the flag travels from the feed to the announced item.
    release.critical = true;
    serve(release);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_TRUE(delegate.aborted.empty()) << delegate.aborted.front().toStdString();
    ASSERT_EQ(delegate.announced.size(), 1u);
    EXPECT_EQ(delegate.announced[0].displayVersion, QStringLiteral("2.0.0"));
    EXPECT_TRUE(delegate.announced[0].critical);
    // The exact list also proves that no partial file stays beside the finished archive.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList { QStringLiteral("Pixoranda-2.0.0.zip") });
    EXPECT_TRUE(updater->lastUpdateCheckDate().has_value());
    // A check stages the update but must not install it on its own.
    EXPECT_EQ(relaunches, 0);

    install();
    EXPECT_TRUE(delegate.aborted.empty());
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(readFile(installFolder + QStringLiteral("/bin/pixoranda")), "#!/bin/sh\necho two\n");
    // The archive entry has mode 0755. If unpacking dropped the mode, the new version could not be
    // started.
    EXPECT_TRUE(QFileInfo(installFolder + QStringLiteral("/bin/pixoranda")).permissions() & QFile::ExeOwner);
    // The two entries are the install folder and `cache`. A third would be an unpack folder or the
    // old version.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2); // nothing left beside it
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
}

// Each case changes one thing in an otherwise good release, so a failure points at a single rule.
TEST_F(FeedUpdaterTest, RefusedFeedsAndArchivesStageNothing)
{
    // A second name in the same folder keeps this key apart from the release key.
    ReleaseKey other(served.path(), QStringLiteral("other"));
    struct Case {
        const char* name;
        std::function<void(Release&)> change;
    };
    // The flipped bit leaves the length as it was, so the size cannot give it away. Version "1.0"
    // equals the installed 1.0.0 because missing parts count as zero. In the last four cases hash
    // and signature are right, so only the entry's type or name can be the reason:
    // "bin/../../escape" enters one folder and climbs two, ending outside the tree.
    const Case cases[] = {
        { "feed signed by another key", [&](Release& r) { r.feedKey = &other; } },
        { "archive signed by another key", [&](Release& r) { r.archiveKey = &other; } },
        { "a flipped byte in the archive", [](Release& r) { r.tamperArchive = [](QByteArray& b) { b[b.size() / 2] ^= 1; }; } },
        { "an older version", [](Release& r) { r.version = QStringLiteral("0.9.9"); } },
        { "the same version", [](Release& r) { r.version = QStringLiteral("1.0"); } },
        { "an archive over http", [](Release& r) { r.archiveScheme = QStringLiteral("http"); } },
        { "a link", [](Release& r) { r.entries.push_back({ QStringLiteral("bin/sh"), "/bin/sh", S_IFLNK | 0777 }); } },
        { "a device", [](Release& r) { r.entries.push_back({ QStringLiteral("tty"), {}, S_IFCHR | 0666 }); } },
        { "a parent name", [](Release& r) { r.entries.push_back({ QStringLiteral("bin/../../escape"), "x" }); } },
        { "an absolute name", [](Release& r) { r.entries.push_back({ QStringLiteral("/tmp/escape"), "x" }); } },
    };
    for (const Case& c : cases) {
        // Resets the recorder in place. The updater of the previous round is already gone, and the
        // next one refers to the same object.
        delegate = {};
        Release release;
        c.change(release);
        serve(release);
        auto updater = makeUpdater();
        check(*updater);
        // The cases share one download folder, so a file left by one case would fail the later
        // ones too.
        EXPECT_TRUE(nothingStaged()) << c.name;
        EXPECT_EQ(readFile(installFolder + QStringLiteral("/bin/pixoranda")), "#!/bin/sh\necho one\n") << c.name;
    }
}

TEST_F(FeedUpdaterTest, AnHttpFeedOrAnUntrustedCertificateIsRefused)
{
    serve(Release {});
    QUrl http = server->url(QStringLiteral("feed.json"));
    http.setScheme(QStringLiteral("http"));
    // The first round trusts the server but asks over http; the second asks over https without
    // knowing its authority. Each has a single reason to fail.
    for (const bool plainHttp : { true, false }) {
        delegate = {};
        auto updater = plainHttp ? makeUpdater(http) : makeUpdater({}, false);
        check(*updater);
        EXPECT_EQ(delegate.aborted.size(), 1u);
        EXPECT_TRUE(nothingStaged());
        // A refused feed must not count as a successful check, or the date would claim one that
        // never took place.
        EXPECT_FALSE(updater->lastUpdateCheckDate().has_value());
    }
}

TEST_F(FeedUpdaterTest, AnInstallThatCannotSwapLeavesTheOldVersionAndReports)
{
    Release release;
    // The archive is signed and hashed without its marker, so the check accepts and announces it,
    // and the failure comes only during installation.
    release.entries.erase(release.entries.begin()); // not a release tree
    serve(release);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(delegate.announced.size(), 1u);
    install();
    EXPECT_EQ(delegate.aborted.size(), 1u);
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(readFile(installFolder + QStringLiteral("/bin/pixoranda")), "#!/bin/sh\necho one\n");
    // The archive is dropped after the failure too, and the count below proves that its unpack
    // folder is gone.
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// Needs no server or fixture, since the question is answered from the folder alone.
TEST(FeedUpdater, OnlyTheUsersOwnReleaseTreeCanBeUpdated)
{
    QTemporaryDir work;
    const QString tree = QDir(work.path()).filePath(QStringLiteral("Pixoranda"));
    ASSERT_TRUE(QDir().mkpath(tree));
    EXPECT_FALSE(FeedUpdater::canUpdateInstallFolder(tree)); // no marker: the user's own folder
    writeFile(tree + QStringLiteral("/PIXORANDA-RELEASE"), "1\n");
    EXPECT_TRUE(FeedUpdater::canUpdateInstallFolder(tree));
    EXPECT_FALSE(FeedUpdater::canUpdateInstallFolder(QStringLiteral("/usr/bin")));
    EXPECT_FALSE(FeedUpdater::canUpdateInstallFolder(QStringLiteral("/")));
}

// The result is positive, zero or negative, or empty when either side is not a plain dotted
// number.
TEST(UpdateFeed, VersionsCompareNumerically)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // "0.10" is above "0.9" because 10 > 9, although text order says the opposite. "1.0" equals
    // "1" because a missing part is zero. A suffix, an empty text, an empty part or a sign gives
    // no order at all.
    for (const auto& [a, b, order] : std::initializer_list<Case> { { "0.10", "0.9", 1 }, { "1.0", "1", 0 }, { "1.2.3", "1.2.4", -1 },
             { "1.0-beta", "1.0", std::nullopt }, { "", "1", std::nullopt }, { "1..2", "1", std::nullopt }, { "+1", "1", std::nullopt } })
        EXPECT_EQ(compareVersions(QString::fromLatin1(a), QString::fromLatin1(b)), order) << a << " " << b;
}

TEST_F(FeedUpdaterTest, ProvingAndInstallingALargeReleaseLeaveTheGuiThreadFree)
{
    // 200 MB that do not compress: hashing, checking the signature and unpacking them take seconds
    // of work, none of it on the GUI thread, and the delegate hears what is going on.
    Release release;
    QByteArray payload(200 * 1000 * 1000, Qt::Uninitialized);
    // The fixed seed makes the same bytes on every run.
    QRandomGenerator generator(59);
    // The generator fills 32-bit words: 200,000,000 bytes are exactly 50,000,000 of them, so no
    // byte is left unfilled.
    generator.fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
    release.entries.push_back({ QStringLiteral("share/payload.bin"), payload, S_IFREG | 0644, true });
    payload.clear();
    auto updater = makeUpdater();
    // The process's first HTTPS request sets up TLS on the GUI thread once; that is not this.
    Release current;
    // The same version as the installed one, so this first check ends without a download, an
    // announcement or an activity. The exact activity list at the end depends on that.
    current.version = QStringLiteral("1.0.0");
    serve(current);
    check(*updater);
    ASSERT_TRUE(delegate.announced.empty());
    serve(release);
    // Starts only after the large release is built and signed, which happens on this thread and
    // would count as a stall.
    const test::GuiStallProbe stall;
    check(*updater);
    ASSERT_EQ(delegate.announced.size(), 1u);
    install();
    EXPECT_EQ(relaunches, 1);
    EXPECT_LT(stall.longestNotWaitingMs(), 250) << "the GUI thread stopped answering";
    EXPECT_EQ(QFileInfo(installFolder + QStringLiteral("/share/payload.bin")).size(), 200 * 1000 * 1000);
    // Each phase ends with an empty activity, so a listener can clear its message between the
    // check and the installation.
    const std::vector<std::optional<QString>> activities { QStringLiteral("Checking the downloaded update…"), std::nullopt,
        QStringLiteral("Installing the update…"), std::nullopt };
    EXPECT_EQ(delegate.activities, activities);
}

TEST_F(FeedUpdaterTest, OnlyTheNewestDownloadStaysInTheCache)
{
    // Earlier runs left an older archive and a broken-off download behind.
    ASSERT_TRUE(QDir().mkpath(downloads));
    writeFile(downloads + QStringLiteral("/Pixoranda-1.5.0.zip"), "old");
    writeFile(downloads + QStringLiteral("/Pixoranda-1.9.0.zip.part"), "broken off");
    writeFile(downloads + QStringLiteral("/notes.txt"), "not ours to remove");
    serve(Release {});
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(delegate.announced.size(), 1u);
    // Sorting by name is case-sensitive here, which puts "P" before "n".
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files, QDir::Name),
        (QStringList { QStringLiteral("Pixoranda-2.0.0.zip"), QStringLiteral("notes.txt") }));
}

// Builds its settings by hand because it needs the `tell` callback and an installed version equal
// to the served 2.0.0, so that the outcome is "newest".
TEST_F(FeedUpdaterTest, CheckNowWhileACheckRunsSaysSoAndTellsItsOutcome)
{
    serve(Release {});
    std::vector<QString> told;
    FeedUpdater::Settings settings;
    settings.feed = server->url(QStringLiteral("feed.json"));
    settings.publicKey = key.publicKey;
    settings.currentVersion = QStringLiteral("2.0.0");
    settings.downloadFolder = downloads;
    settings.installFolder = installFolder;
    settings.extraCertificates = server->authority();
    settings.tell = [&](const QString& message) { told.push_back(message); };
    FeedUpdater updater(std::move(settings), delegate);
    // The check has begun but cannot finish yet, as the event loop has not turned since. That
    // makes the overlap below certain and not a matter of timing.
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(updater.sessionInProgress());
    // Joins the running session instead of starting another: the first message comes at once, the
    // second when that session ends.
    updater.checkForUpdates();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QStringLiteral("Pixoranda is already checking for updates."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !updater.sessionInProgress(); }, 20000));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], QStringLiteral("Pixoranda 2.0.0 is the newest version."));
}

// Removal needs all of these together: the install's own name before ".update-", a real folder,
// and the marker in it as a real file. Each item kept below breaks at least one of them.
TEST_F(FeedUpdaterTest, LeftOverUnpacksOfAnyVersionGoBeforeTheNextUnpack)
{
    // A kill during earlier installations left the folders they unpacked into beside the install
    // folder, of other versions, before the swap (the new release) and after it (the old one).
    // Whatever else bears the install's name with ".update-" is the user's and stays, as do names
    // that are not the install's own.
    const QDir beside(work.path());
    const QString marker = QString::fromLatin1(FeedUpdater::unpackMarker);
    for (const char* left : { "Pixoranda.update-1.5.0-Ab12Cd", "Pixoranda.update-0.9-x0y1z2" }) {
        const QString folder = QString::fromLatin1(left);
        // The nested folders make the leftovers non-empty, so removing them has to be recursive.
        ASSERT_TRUE(beside.mkpath(folder + QStringLiteral("/release/bin")));
        writeFile(beside.filePath(folder + QStringLiteral("/release/PIXORANDA-RELEASE")), "1.5.0\n");
        writeFile(beside.filePath(folder + QLatin1Char('/') + marker), "");
    }
    // Holds the marker of a release but not that of an unpack folder, so it must stay.
    ASSERT_TRUE(beside.mkpath(QStringLiteral("Pixoranda.update-notes")));
    writeFile(beside.filePath(QStringLiteral("Pixoranda.update-notes/PIXORANDA-RELEASE")), "the user's own copy\n");
    writeFile(beside.filePath(QStringLiteral("Pixoranda.update-partial")), "a file");
    // A link named so, to a folder that holds the marker: neither the link nor what it names goes.
    ASSERT_TRUE(beside.mkpath(QStringLiteral("Elsewhere")));
    writeFile(beside.filePath(QStringLiteral("Elsewhere/keep.txt")), "the user's");
    writeFile(beside.filePath(QStringLiteral("Elsewhere/") + marker), "");
    ASSERT_TRUE(QFile::link(beside.filePath(QStringLiteral("Elsewhere")), beside.filePath(QStringLiteral("Pixoranda.update-link"))));
    // A folder whose marker is only a link to one.
    ASSERT_TRUE(beside.mkpath(QStringLiteral("Pixoranda.update-linked-marker")));
    ASSERT_TRUE(QFile::link(beside.filePath(QStringLiteral("Elsewhere/") + marker),
        beside.filePath(QStringLiteral("Pixoranda.update-linked-marker/") + marker)));
    // Has the right marker but belongs to an install of another name.
    ASSERT_TRUE(beside.mkpath(QStringLiteral("Other.update-1.5.0")));
    writeFile(beside.filePath(QStringLiteral("Other.update-1.5.0/") + marker), "");
    // Begins with the install's name but goes on with "Beta" before ".update-", so a bare prefix
    // comparison would wrongly match it.
    ASSERT_TRUE(beside.mkpath(QStringLiteral("PixorandaBeta.update-1.5.0")));

    serve(Release {});
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(delegate.announced.size(), 1u);
    install();
    EXPECT_TRUE(delegate.aborted.empty());
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(readFile(installFolder + QStringLiteral("/bin/pixoranda")), "#!/bin/sh\necho two\n");
    EXPECT_FALSE(QFileInfo::exists(installFolder + QLatin1Char('/') + marker)) << "the marker stays out of the release";
    // The exact list shows the two leftovers gone and the rest in place. Hidden and system entries
    // are included so that dot files and broken links cannot escape it.
    EXPECT_EQ(beside.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
        "Elsewhere Other.update-1.5.0 Pixoranda Pixoranda.update-link Pixoranda.update-linked-marker Pixoranda.update-notes "
        "Pixoranda.update-partial PixorandaBeta.update-1.5.0 cache");
    EXPECT_EQ(readFile(beside.filePath(QStringLiteral("Elsewhere/keep.txt"))), "the user's");
    EXPECT_EQ(readFile(beside.filePath(QStringLiteral("Pixoranda.update-notes/PIXORANDA-RELEASE"))), "the user's own copy\n");
}

TEST_F(FeedUpdaterTest, TheRestartAfterAnInstallWaitsUntilItIsSafe)
{
    // The install is under way on the worker and its end is reported on the GUI thread: whatever
    // the test does before it lets the event loop run happens during the installation.
    for (const bool restartPressed : { false, true }) {
        SCOPED_TRACE(restartPressed ? "Restart to Update pressed while it waits" : "the editor closes");
        relaunches = 0;
        // Declared before the controller, which reads them through references until it is
        // destroyed.
        bool editorOpen = false;
        double idle = 0;
        ManualClock clock;
        UpdateController controller(controllerEnvironment(clock, idle));
        controller.setIsSafeToRestart([&] { return !editorOpen; });
        serve(Release {});
        controller.start(); // checks at once, and downloads
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.hasInstallNow() || !delegate.aborted.empty(); }, 20000));
        // The operation can arrive shortly before the session ends, so the test waits for both.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.controller()->sessionInProgress(); }, 20000));
        EXPECT_EQ(relaunches, 0) << "the user is active: nothing installs yet";

        // Just long enough away for an unforced attempt to begin the installation.
        idle = UpdateController::awaySeconds;
        controller.tryInstall(false);
        ASSERT_EQ(controller.activity(), QString::fromUtf8(FeedUpdater::installingActivity));
        editorOpen = true; // the user comes back and captures while it unpacks
        idle = 0;
        // The activity clears once the swap is reported. From then on the stored operation is the
        // restart, no longer the installation.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.activity(); }, 60000));
        EXPECT_EQ(readFile(installFolder + QStringLiteral("/bin/pixoranda")), "#!/bin/sh\necho two\n");
        EXPECT_EQ(relaunches, 0) << "restarted over an open editor";
        EXPECT_TRUE(controller.hasInstallNow()) << "the pane still offers the restart";
        // Advances one timer interval without real waiting. The editor is still open, so this
        // attempt must do nothing.
        clock.advance(std::chrono::seconds(UpdateController::safeMomentIntervalSeconds));
        EXPECT_EQ(relaunches, 0);

        // Forcing overrides the open editor. Closing it is enough by itself: the idle time is
        // still 0, so a finished installation waits only for safety and not for the user to be
        // away.
        if (restartPressed)
            controller.tryInstall(true);
        else
            editorOpen = false;
        clock.advance(std::chrono::seconds(UpdateController::safeMomentIntervalSeconds));
        EXPECT_EQ(relaunches, 1);
        EXPECT_FALSE(controller.hasInstallNow());
        // One more tick proves that the restart was taken and cannot run twice.
        clock.advance(std::chrono::seconds(UpdateController::safeMomentIntervalSeconds));
        EXPECT_EQ(relaunches, 1);
    }
}
