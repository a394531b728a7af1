// The real application on a 5K desktop as an assistant uses it all day: rounds of capture, edit,
// preview and export, and what it holds at its peak and once it rests.
#include "AgentSocketClient.h"
#include "AppProcess.h"
#include "BenchDocuments.h"
#include "RunningAgentApp.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

using namespace pixoranda;

namespace {

// The picture as the background of the display's root window, where a screen capture reads it
// (no window covers it). Kept while the object lives.
class RootBackground final {
public:
    // Uploads the picture into a pixmap in strips and makes that the root window's background. On
    // a failed connection it returns early and isReady() stays false.
    RootBackground(const QString& display, const QImage& picture)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        // RGB32 has four bytes to the pixel, so a row of 5120 pixels takes 20480 bytes.
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, screen->root_depth, pixmap, screen->root, std::uint16_t(pixels.width()),
            std::uint16_t(pixels.height()));
        const xcb_gcontext_t context = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, context, pixmap, 0, nullptr);
        // The maximum request length counts units of four bytes, capped here at 262144 units or 1
        // MiB. At 20480 bytes a row that holds 51 rows, halved to 25, which leaves ample room for
        // the request's header; 2880 rows then go out in 116 requests, the last with 5 rows. At
        // least one row is sent at a time, or the loop would not advance.
        const int rows = std::max(1, int(std::min<std::uint32_t>(xcb_get_maximum_request_length(m_connection), 1 << 18) * 4
                                         / std::uint32_t(pixels.bytesPerLine()))
                / 2);
        for (int y = 0; y < pixels.height(); y += rows) {
            const int count = std::min(rows, pixels.height() - y);
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context, std::uint16_t(pixels.width()),
                std::uint16_t(count), 0, std::int16_t(y), 0, screen->root_depth, std::uint32_t(pixels.bytesPerLine() * count),
                pixels.constScanLine(y));
        }
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        // A new background does not repaint the window by itself. Clearing does, and a width and
        // height of 0 reach to the window's far edges.
        xcb_clear_area(m_connection, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(m_connection, context);
        // The requests above may still sit in the connection's buffer. The server handles them in
        // order, so this reply arrives after the picture is drawn.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // all of it done
        m_ready = true;
    }
    // xcb_connect returns an object even when it fails, and that one needs disconnecting too,
    // hence no check.
    ~RootBackground() { xcb_disconnect(m_connection); }
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;
    bool isReady() const { return m_ready; }

private:
    xcb_connection_t* m_connection;
    bool m_ready = false;
};

// The arguments must already be JSON, as they are pasted in unchanged. The newline ends the
// request.
std::string toolCall(int id, const std::string& name, const std::string& arguments)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + name
        + "\",\"arguments\":" + arguments + "}}\n";
}

// The capture's session id from its answer.
std::optional<std::string> shotOf(const std::string& reply)
{
    const auto at = reply.find("shot-");
    // An id is taken as 13 characters, "shot-" and eight more. Found at 40, it needs a reply of at
    // least 53 characters; a shorter one gives no id.
    if (at == std::string::npos || reply.size() < at + 13)
        return std::nullopt;
    return reply.substr(at, 13);
}

constexpr const char* sixOperations = "["
                                      "{\"op\":\"box\",\"rect\":[400,300,1200,700]},"
                                      "{\"op\":\"arrow\",\"from\":{\"point\":[2600,1800]},\"to\":{\"point\":[1700,900]}},"
                                      "{\"op\":\"text\",\"text\":\"Look here\",\"at\":{\"point\":[2700,1900]}},"
                                      "{\"op\":\"step\",\"at\":{\"point\":[300,250]}},"
                                      "{\"op\":\"highlight\",\"rect\":[3000,400,900,300]},"
                                      "{\"op\":\"blur\",\"rect\":[3600,2200,800,200]}"
                                      "]";

}

// The real application on a 5120 × 2880 desktop showing the 5K fixture: 60 rounds of a screen
// capture, six operations, a preview and a PNG export on one connection. `peak_rss_mb` is the
// highest resident size of the run, `rest_rss_mb` the resident size 15 s after the last answer.
static void BM_AgentCycles5KResident(benchmark::State& state)
{
    bench::RunningAgentApp app(QStringLiteral("5120x2880x24"));
    // The picture must go to the display the application runs on, so DISPLAY comes from its
    // environment and not from this process. Declared after the application, the background is
    // also let go before it.
    const std::optional<RootBackground> background = app.isReady()
        ? std::make_optional<RootBackground>(app.environment().value(QStringLiteral("DISPLAY")), bench::shot5K())
        : std::nullopt;
    if (!background || !background->isReady()) {
        state.SkipWithError("the application or its desktop did not start");
        return;
    }
    test::SocketClient client(app.socketPath());
    int id = 0;
    // Sends one request and waits for its line. A failed write, a missing reply and a tool's own
    // error all come back as nullopt, so callers need a single check.
    const auto call = [&](const std::string& name, const std::string& arguments) -> std::optional<std::string> {
        if (!client.write(toolCall(++id, name, arguments)))
            return std::nullopt;
        std::optional<std::string> reply = client.readLine(120000);
        if (reply && reply->find("\"isError\":true") != std::string::npos)
            return std::nullopt;
        return reply;
    };
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int cycle = 0; cycle < 60; ++cycle) {
            const std::optional<std::string> captured = call("pixoranda_capture", "{\"target\":\"screen\"}");
            // On a desktop of another size the memory figures would mean nothing. A capture that
            // failed passes here and is caught below, where it has no shot id.
            if (captured && captured->find("5120") == std::string::npos) {
                state.SkipWithError("the capture is not of the 5K desktop");
                return;
            }
            const std::optional<std::string> shot = captured ? shotOf(*captured) : std::nullopt;
            // Left without its closing brace so that each call below can add its own arguments
            // before closing it.
            const std::string named = shot ? "{\"shot_id\":\"" + *shot + "\"" : "";
            // The calls run from left to right and stop at the first failure. The file names run
            // from cycle-0 to cycle-59, one for each round.
            if (!shot || !call("pixoranda_apply_operations", named + ",\"operations\":" + sixOperations + "}")
                || !call("pixoranda_preview", named + "}")
                || !call("pixoranda_export", named + ",\"folder\":\"pictures\",\"filename\":\"cycle-" + std::to_string(cycle) + "\"}")) {
                state.SkipWithError("a round was not answered");
                return;
            }
        }
        // Set before the sleep, so the 15 s of rest do not count as time spent on the rounds.
        state.SetIterationTime(double(timer.elapsed()) / 1000);
        QThread::sleep(15);
        const std::optional<double> peak = bench::peakResidentMegabytes(app.pid());
        const std::optional<double> rest = bench::residentMegabytes(app.pid());
        if (!peak || !rest) {
            state.SkipWithError("no resident size");
            return;
        }
        state.counters["peak_rss_mb"] = *peak;
        state.counters["rest_rss_mb"] = *rest;
    }
}
// One iteration already holds 240 calls, and a single one keeps the peak and the rest figure tied
// to one freshly started application.
BENCHMARK(BM_AgentCycles5KResident)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
