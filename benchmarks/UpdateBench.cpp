/*
 * Times an update from check to installed release and reports the longest freeze of the GUI thread
 * as two counters. Each pass runs two background checks on one updater: one for the version
 * already installed, then one for a newer release with a large payload. The delegate records what
 * the updater reports, and the benchmark polls those records while it keeps the event loop
 * turning. The install callback kept from the second check is then called by hand, and the pass
 * succeeds only once the relaunch hook has run.
 */
#include "support/GuiStallProbe.h"
#include "support/ReleaseServer.h"
#include "update/FeedUpdater.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;

namespace {

// Keeps the install callback instead of calling it, so the benchmark decides when installing
// starts. The cycle count runs on across both checks: above 0 means the first has ended, above 1
// the second.
struct Delegate final : UpdaterDelegate {
    std::function<void()> installNow;
    std::vector<QString> aborted;
    int cycles = 0;
    bool willInstallUpdateOnQuit(const UpdateItem&, std::function<void()> install) override
    {
        installNow = std::move(install);
        return true;
    }
    void didFinishUpdateCycle(const std::optional<QString>&) override { ++cycles; }
    void didAbort(const QString& error) override { aborted.push_back(error); }
    void didInstallUpdate(std::function<void()> relaunch) override { relaunch(); }
};

// Runs the event loop in slices of about 5 ms, so timers and queued calls on this thread go on
// between tests of the condition. The last call to done() counts a condition met during the slice
// in which time ran out.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

}

// A signed release of 200 MB that does not compress, served over HTTPS: downloaded, proven (size,
// SHA-256, Ed25519, entries) and then installed as "Restart to Update" does, with the longest
// stall of the GUI thread measured by a 1 ms timer throughout (and how much of it was only a wait
// for a processor). A first check of the same version sets up TLS beforehand.
void BM_UpdateVerifyStall(benchmark::State& state)
{
    QTemporaryDir served, work;
    test::ReleaseKey key(served.path(), QStringLiteral("release"));
    test::ReleaseServer server(served.path());
    // A raw Ed25519 public key is 32 bytes long.
    if (!server.isReady() || key.publicKey.size() != 32) {
        state.SkipWithError("openssl did not start or made no key");
        return;
    }
    const auto publish = [&](const QString& version, const std::vector<test::ArchiveEntry>& entries) {
        const QString name = QStringLiteral("Pixoranda-") + version + QStringLiteral(".zip");
        const QString archive = served.filePath(QStringLiteral("build-") + name);
        test::writeZip(archive, entries);
        QFile file(archive);
        file.open(QIODevice::ReadOnly);
        // Read back from disk so that the size and hash in the feed describe the very bytes
        // served.
        const QByteArray bytes = file.readAll();
        server.publish(name, bytes);
        const nlohmann::json feed {
            { "version", version.toStdString() },
            { "url", server.url(name).toString().toStdString() },
            { "size", bytes.size() },
            { "sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString() },
            { "signature", key.sign(archive).toBase64().toStdString() },
            { "critical", false },
        };
        const QString feedPath = served.filePath(QStringLiteral("build-feed.json"));
        writeFile(feedPath, QByteArray::fromStdString(feed.dump()));
        server.publish(QStringLiteral("feed.json"), QByteArray::fromStdString(feed.dump()));
        server.publish(QStringLiteral("feed.json.sig"), key.sign(feedPath).toBase64());
    };
    QByteArray payload(200 * 1000 * 1000, Qt::Uninitialized);
    // The fixed seed gives the same payload on every run. 200,000,000 bytes are exactly 50,000,000
    // words of four bytes, so no byte stays uninitialized.
    QRandomGenerator(59).fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);

    double longest = 0, waiting = 0;
    for (auto _ : state) {
        const QString installFolder = work.filePath(QStringLiteral("Pixoranda"));
        QDir(installFolder).removeRecursively();
        QDir().mkpath(installFolder);
        writeFile(installFolder + QStringLiteral("/PIXORANDA-RELEASE"), "1.0.0\n");
        Delegate delegate;
        int relaunches = 0;
        FeedUpdater::Settings settings;
        settings.feed = server.url(QStringLiteral("feed.json"));
        settings.publicKey = key.publicKey;
        settings.currentVersion = QStringLiteral("1.0.0");
        settings.downloadFolder = work.filePath(QStringLiteral("cache"));
        settings.installFolder = installFolder;
        // Counts the call instead of restarting anything, so the benchmark can go on in this
        // process.
        settings.relaunch = [&] { ++relaunches; };
        settings.extraCertificates = server.authority();
        FeedUpdater updater(std::move(settings), delegate);
        updater.setAutomaticallyDownloadsUpdates(true);
        publish(QStringLiteral("1.0.0"), { { QStringLiteral("PIXORANDA-RELEASE"), "1.0.0\n" } });
        updater.checkForUpdatesInBackground();
        runUntil([&] { return delegate.cycles > 0; }, 20000);
        publish(QStringLiteral("2.0.0"), { { QStringLiteral("PIXORANDA-RELEASE"), "2.0.0\n" },
                                              { QStringLiteral("payload.bin"), payload, S_IFREG | 0644, true } });

        // Created only now, so that zipping, hashing and signing the payload on this thread is not
        // measured as a stall.
        test::GuiStallProbe stall;
        updater.checkForUpdatesInBackground();
        // A cycle can also end without an update to install, so the callback must be there too.
        if (!runUntil([&] { return delegate.cycles > 1; }, 60000) || !delegate.installNow) {
            state.SkipWithError("the release was not downloaded and proven");
            return;
        }
        delegate.installNow();
        // An abort ends the wait early; the relaunch count then tells failure from success.
        if (!runUntil([&] { return relaunches > 0 || !delegate.aborted.empty(); }, 60000) || relaunches == 0) {
            state.SkipWithError("the release was not installed");
            return;
        }
        // Both numbers come from the same pass, so the waiting share belongs to the stall
        // reported.
        if (stall.longestMs() > longest) {
            longest = double(stall.longestMs());
            waiting = stall.longestWaitingMs();
        }
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["of_it_waiting_for_a_cpu_ms"] = waiting;
}
// The reported time also covers the publishing inside the loop; the counters hold the stall.
BENCHMARK(BM_UpdateVerifyStall)->Unit(benchmark::kMillisecond)->Iterations(1);
