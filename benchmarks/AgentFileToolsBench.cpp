/*
 * Times the server's tools by calling MCPServer's methods directly, without a socket: image export
 * in ten formats, the status report and the list of recent images. The export and recent-image
 * benchmarks first set up a BenchHome, which points the user folders at a temporary directory
 * through environment variables. It therefore has to exist before the server is used and outlive
 * it. The exported session is built once before the timed loop, so only the export call itself is
 * measured.
 */
#include "mcp/MCPOperations.h"
#include "mcp/MCPServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

// A home of its own whose user folders lie in a temporary folder, so that nothing a benchmark
// writes reaches the real ones; the environment is put back when it goes.
class BenchHome final {
public:
    // The old values are read here, before the body overwrites them. The home's path comes from
    // m_root, which must stay declared ahead of m_home.
    BenchHome() : m_home(m_root.path() + QStringLiteral("/home")), m_savedHome(qgetenv("HOME")), m_savedConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        for (const char* folder : { "/Desktop", "/Downloads", "/Pictures", "/Documents", "/.config" })
            QDir().mkpath(m_home + QLatin1String(folder));
        QFile dirs(m_home + QStringLiteral("/.config/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        qputenv("HOME", m_home.toLocal8Bit());
        // Without this variable the configuration folder defaults to .config under HOME, where the
        // folder list was just written.
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~BenchHome()
    {
        qputenv("HOME", m_savedHome);
        // qgetenv gives an empty value for an unset variable, so empty is put back as unset.
        if (m_savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }
    const QString& path() const { return m_home; }

private:
    // Removes the folder and its contents when destroyed, which happens after the destructor's
    // body has restored the environment.
    QTemporaryDir m_root;
    QString m_home;
    QByteArray m_savedHome, m_savedConfig;
};

// A 2560 × 1600 capture at two pixels per point, on a backdrop with a shadow, with ten boxes.
std::string dressedSession(MCPSessionStore& store)
{
    Capture capture;
    capture.image = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-2560x1600.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    capture.rect = Rect(0, 0, 1280, 800);
    capture.kind = Capture::Kind::display;
    FrameStyle style;
    style.backgroundOn = true;
    style.shadowOn = true;
    MCPSession session = store.create(std::move(capture), style);
    std::vector<Json> boxes;
    // The boxes step diagonally across the picture. The last, i = 9, starts at 1900, 1180 and ends
    // at 2080, 1280, inside the 2560 × 1600 pixels.
    for (int i = 0; i < 10; ++i)
        boxes.push_back(Json { { "op", "box" }, { "rect", { 100 + 200 * i, 100 + 120 * i, 180, 100 } } });
    // The operations change a copy of the current state, which then becomes a revision of its own.
    EditState state = session.revision()->state;
    MCPOperations operations;
    operations.capture = session.capture;
    operations.apply(boxes, state);
    session.addRevision(std::move(state), "Boxes", store.now());
    // session is a local copy, so the new revision reaches the server only once it is written back
    // under the same id.
    store.sessions[session.id] = session;
    return session.id;
}

}

// One export call of that revision into the user's Desktop, replacing its last file.
static void BM_ExportTool(benchmark::State& state, const char* format)
{
    const BenchHome home;
    MCPSessionStore store;
    MCPServer server(store);
    // Each run writes the same file name, so overwrite has to be on for the second run onwards.
    const Json arguments { { "shot_id", dressedSession(store) }, { "format", format }, { "filename", "bench" }, { "overwrite", true } };
    for (auto _ : state) {
        const Json result = server.exportImage(arguments);
        benchmark::DoNotOptimize(result);
    }
}
// The name after the function labels the result and the string is the format passed to the tool.
// Wall time includes waiting for the disk.
BENCHMARK_CAPTURE(BM_ExportTool, png, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, jpeg, "jpeg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, webp, "webp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, heic, "heic")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, avif, "avif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, gif, "gif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, tiff, "tiff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, bmp, "bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, pdf, "pdf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportTool, svg, "svg")->Unit(benchmark::kMillisecond)->UseRealTime();

// The status report with its caches warm (writable formats, font families).
static void BM_StatusTool(benchmark::State& state)
{
    MCPSessionStore store;
    MCPServer server(store);
    // The first report fills the caches outside the timed loop.
    server.selfTest([](Json) { });
    for (auto _ : state) {
        std::optional<Json> report;
        server.selfTest([&](Json answer) { report = std::move(answer); });
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_StatusTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The newest pictures of three folders of 500 files each.
static void BM_RecentImages(benchmark::State& state)
{
    const BenchHome home;
    for (const char* folder : { "/Desktop", "/Downloads", "/Pictures" })
        for (int i = 0; i < 500; ++i) {
            // One byte is enough for a file to be listed, though it is no real PNG. The three
            // folders offer 1,500 files, of which the call asks for 50.
            QFile file(home.path() + QLatin1String(folder) + QStringLiteral("/shot-%1.png").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    MCPSessionStore store;
    MCPServer server(store);
    for (auto _ : state)
        benchmark::DoNotOptimize(server.recentImages(Json { { "limit", 50 } }));
}
BENCHMARK(BM_RecentImages)->Unit(benchmark::kMillisecond);
