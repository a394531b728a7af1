// From the display hot key to the editor's first painted frame, as a user sees it: the real
// application on its own display under openbox, the key pressed through XTest and the screen read
// back through MIT-SHM every millisecond until the captured root colour shows framed by the
// canvas backdrop's grey.
#include "AgentSocketClient.h"
#include "AppProcess.h"
#include "platform/ScreenGrabber.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

using namespace pixoranda;
using namespace pixoranda::bench;

const QColor rootColour(40, 150, 90);
const QColor backdropColour(233, 233, 238);

// Our own connection to the benchmark's display: keys typed through XTest, pixels read through SHM.
class DisplayClient final {
public:
    explicit DisplayClient(const QString& display)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_grabber = std::make_unique<ScreenGrabber>(m_connection, m_root);
    }
    ~DisplayClient()
    {
        m_grabber.reset();
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool isReady() const { return m_grabber != nullptr; }

    // Presses the keys in order and releases them in reverse.
    void stroke(std::initializer_list<xcb_keysym_t> symbols)
    {
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t symbol : symbols) {
            xcb_keycode_t* found = xcb_key_symbols_get_keycode(m_symbols, symbol);
            if (found && *found)
                codes.push_back(*found);
            std::free(found);
        }
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // Asks a window to close, as its close button would (ICCCM WM_DELETE_WINDOW).
    void closeWindow(xcb_window_t window)
    {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    QColor pixel(QPoint at) { return m_grabber->grab(QRect(at, QSize(1, 1))).pixelColor(0, 0); }
    // Any pixel of a short row of the backdrop's grey (the row may cross one of its dots).
    bool showsBackdrop(QPoint from)
    {
        const QImage row = m_grabber->grab(QRect(from, QSize(24, 1)));
        for (int x = 0; x < row.width(); ++x)
            if (row.pixelColor(x, 0) == backdropColour)
                return true;
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(m_connection, false, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_key_symbols_t* m_symbols = nullptr;
    std::unique_ptr<ScreenGrabber> m_grabber;
};

// Where a 1440 × 900 editor centred on the 2560 × 1600 screen shows the shot (the middle of its
// canvas column) and the backdrop above the fitted shot.
constexpr QPoint shotProbe(560 + 587, 350 + 56 + 422);
constexpr QPoint backdropProbe(560 + 500, 350 + 56 + 24);

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(1);
    }
    return false;
}

// The real application on its own display under openbox, with the desktop's root in a known
// colour, settled; and the client that presses its hot key and reads the screen.
class EditorDesktop final {
public:
    EditorDesktop()
    {
        if (!m_display.display()) {
            m_error = "Xvfb did not start";
            return;
        }
        m_home = std::make_unique<AppHome>(*m_display.display());
        m_environment = m_home->environment();
        // No accessibility bus: the capture's element walk finds nothing to ask.
        m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        m_environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        makeAgentPicturesFolder(m_home->path());

        m_desktop.setProcessEnvironment(m_environment);
        m_desktop.start(QStringLiteral("sh"), { QStringLiteral("-c"),
            QStringLiteral("xsetroot -solid '%1' && exec openbox --sm-disable").arg(rootColour.name()) });
        m_client = std::make_unique<DisplayClient>(*m_display.display());
        if (!m_desktop.waitForStarted() || !m_client->isReady()
            || !waitFor([&] { return m_client->pixel(shotProbe) == rootColour; }, 5000)) {
            m_error = "the desktop did not come up";
            return;
        }
        QThread::msleep(500); // openbox settles
        // The server's first key through XTest reaches its client some 10 ms late (its own first
        // use of the device, not the application's): a key nobody takes is pressed first, as a
        // user's keyboard has been used before the first capture.
        m_client->stroke({ 0xffe1 /* Shift_L */ });

        m_app.setProcessEnvironment(m_environment);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        if (!m_app.waitForStarted()) {
            m_error = "the application did not start";
            return;
        }
        // Without the accessibility bus the welcome tour asks for the permission, its pictures moving
        // while it shows: closed first, so the app goes idle and only the editor comes and goes.
        if (const std::optional<QString> tour = windowNamed(m_environment, m_app.processId(), QString::fromLatin1(welcomeTourTitle)))
            m_client->closeWindow(xcb_window_t(tour->toULong()));
        if (!waitUntilIdle(m_app.processId())) {
            m_error = "the application did not settle";
            return;
        }
        m_error = nullptr;
    }
    ~EditorDesktop()
    {
        m_app.terminate();
        m_app.waitForFinished(5000);
        m_desktop.terminate();
        m_desktop.waitForFinished(3000);
    }
    // What failed while setting up, or nothing.
    const char* error() const { return m_error; }
    QString home() const { return m_home->path(); }

    // From the press to the painted editor, in milliseconds, adding the application's processor
    // time meanwhile to `appTicks`; the editor is closed again afterwards.
    std::optional<double> openOnce(long long& appTicks)
    {
        const std::optional<long long> ticksBefore = cpuTicks(m_app.processId());
        QElapsedTimer timer;
        timer.start();
        m_client->stroke({ 0xffe3 /* Control_L */, 0xffe9 /* Alt_L */, 0xffeb /* Super_L */, 0x33 /* 3 */ });
        const bool painted = waitFor([&] { return framed() && m_client->pixel(shotProbe) == rootColour; }, 5000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (const std::optional<long long> ticksAfter = cpuTicks(m_app.processId()); ticksBefore && ticksAfter)
            appTicks += *ticksAfter - *ticksBefore;
        if (!painted)
            return std::nullopt;
        // Closed again with Escape (no tool is active): the root shows where the backdrop was.
        QThread::msleep(300);
        m_client->stroke({ 0xff1b /* Escape */ });
        if (!waitFor([&] { return !framed(); }, 5000))
            return std::nullopt;
        QThread::msleep(500); // the history writes the capture meanwhile
        return ms;
    }

    // Whether a backdrop of any colour frames the shot, not only the canvas's grey.
    bool anyBackdrop = false;

private:
    bool framed()
    {
        return m_client->showsBackdrop(backdropProbe) || (anyBackdrop && m_client->pixel(backdropProbe) != rootColour);
    }

    OwnDisplay m_display;
    std::unique_ptr<AppHome> m_home;
    QProcessEnvironment m_environment;
    QProcess m_desktop;
    std::unique_ptr<DisplayClient> m_client;
    QProcess m_app;
    const char* m_error = "not started";
};

// One open per iteration, each its iteration's time; the times of those that painted.
std::vector<double> timeOpens(benchmark::State& state, EditorDesktop& desktop, long long& appTicks)
{
    std::vector<double> opens;
    for (auto _ : state) {
        const std::optional<double> ms = desktop.openOnce(appTicks);
        if (!ms) {
            state.SkipWithError("the editor did not show the capture");
            break;
        }
        opens.push_back(*ms);
        state.SetIterationTime(*ms / 1000);
    }
    return opens;
}

void BM_HotKeyToEditorPainted(benchmark::State& state)
{
    EditorDesktop desktop;
    if (desktop.error()) {
        state.SkipWithError(desktop.error());
        return;
    }
    // Without the accessibility bus the editor opens with its note about Accessibility over the
    // canvas, and the default look may frame the shot with a backdrop of its own: whatever covers
    // the root above the shot, with the shot where it belongs, is the painted editor.
    desktop.anyBackdrop = true;
    long long appTicks = 0; // the application's processor time from the press to the paint
    const std::vector<double> opens = timeOpens(state, desktop, appTicks);
    if (opens.empty())
        return;
    state.counters["first_ms"] = opens.front();
    state.counters["app_cpu_ms"] = double(appTicks) * 1000 / double(sysconf(_SC_CLK_TCK)) / double(opens.size());
    std::vector<double> later(opens.begin() + 1, opens.end());
    if (!later.empty()) {
        std::ranges::sort(later);
        state.counters["median_ms"] = later[later.size() / 2];
        state.counters["max_ms"] = later.back();
    }
}

// The same while an agent client floods the application with 5,000 previews of a dressed
// 1600 × 1000 capture at 2400 pixels: the time is the slowest of the opens.
void BM_McpFloodHotKeyToEditor(benchmark::State& state)
{
    EditorDesktop desktop;
    if (desktop.error()) {
        state.SkipWithError(desktop.error());
        return;
    }
    const QString socket = agentSocketPath(desktop.home());
    const std::optional<std::string> shot
        = waitForAgentSocket(socket, 20000) ? dressedAgentSession(socket, desktop.home()) : std::nullopt;
    if (!shot) {
        state.SkipWithError("the agent socket did not open the picture");
        return;
    }
    // Once an agent has dressed a capture, the editor may open with a backdrop of its own.
    desktop.anyBackdrop = true;
    long long appTicks = 0;
    const AgentFlood flood(socket, previewCall(*shot), 5000);
    QThread::msleep(1000); // the flood is under way
    std::vector<double> opens = timeOpens(state, desktop, appTicks);
    if (opens.empty())
        return;
    std::ranges::sort(opens);
    state.counters["median_ms"] = opens[opens.size() / 2];
    state.counters["max_ms"] = opens.back();
    state.counters["previews_answered"] = flood.replies();
}

}

// The first open is the process's first; the median is over the ten after it.
BENCHMARK(BM_HotKeyToEditorPainted)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McpFloodHotKeyToEditor)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
