/*
 * Takes a desktop shot and a phone shot of one Chrome window by driving the browser's own DevTools
 * with key strokes, then puts the browser back. runSteps is the main line: it chooses and raises
 * the window, shoots it, opens DevTools, gets a phone-shaped page, shoots again and cuts. Its
 * helper coroutines wait for the layout, pick a device and restore. They share one Run, whose
 * awaiters send tree reads and desktop calls to the background and resume with the answer. Runs of
 * the whole process queue for a turn, which is passed on only after the restore.
 */
#include "mobile/ChromeMobileCapture.h"

#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureWindows.h"
#include "history/ScreenshotHistoryLog.h"
#include "model/CaptureRects.h"
#include "platform/Permissions.h"
#include "platform/SerialQueue.h"
#include "platform/XTestKeySender.h"

#include <QTimer>
#include <cmath>
#include <deque>
#include <time.h>

namespace pixoranda {

namespace {

using Kind = MobileCaptureError::Kind;

// The layout has to stay unchanged this long to count as settled.
constexpr double settleTime = 0.5;
constexpr double pollInterval = 0.12;
constexpr double deviceListTimeout = 2;
constexpr double pauseBeforeSecondShot = 0.5;
constexpr double restoreFrontTimeout = 1;
constexpr double pauseAfterToolbarOff = 0.4;
constexpr double devToolsCloseTimeout = 3;
constexpr double phoneRatioMin = 1.7;
constexpr double phoneRatioMax = 40;
const QString restoreSkippedLine = QStringLiteral("Restore skipped: Chrome isn't in front. Close DevTools yourself with Ctrl+Shift+I.");

// Seconds that go on counting while the machine sleeps.
double bootSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Formats a rectangle that has only a width and keeps the text before the ×, so single numbers in
// the log look like those in frames.
QString wholePoints(double value)
{
    return ChromeMobileCapture::frameText(Rect(0, 0, value, 0)).section(u'×', 0, 0);
}

// One run of all captures of the process at a time, its restore included; the others wait their
// turn in the order they asked.
struct Turns {
    // There is no lock, so turns must be taken and passed on one thread. While runs are waiting,
    // busy stays true through the handover, and a newcomer cannot slip in ahead of them.
    bool busy = false;
    std::deque<std::function<void()>> waiting;
};
Turns& turns()
{
    static Turns shared;
    return shared;
}
void takeTurn(std::function<void(Done)> go)
{
    Turns& all = turns();
    if (!all.busy) {
        // Set before the call, because go carries the run onwards and may come back here before it
        // returns.
        all.busy = true;
        go({});
        return;
    }
    all.waiting.push_back([go] { go({}); });
}
void passTurn()
{
    Turns& all = turns();
    if (all.waiting.empty()) {
        all.busy = false;
        return;
    }
    // Taken out of the queue before it is called, since the next run may itself add to the queue
    // or pass its turn.
    const std::function<void()> next = std::move(all.waiting.front());
    all.waiting.pop_front();
    next();
}

}

QString ChromeMobileCapture::Failure::description() const
{
    if (const auto* own = std::get_if<MobileCaptureError>(&error))
        return own->description();
    return errorDescription(std::get<CaptureError>(error));
}

// The state of one run, shared by the run and its restore.
struct ChromeMobileCapture::Run {
    // Only a reference: a run does not keep its capture object alive.
    ChromeMobileCapture& capture;
    std::optional<std::uint32_t> windowID;
    std::function<void(RunResult)> completion;
    std::unique_ptr<AXTreeSource> source;
    ChromeDesktop::RunningApplication chrome;
    WindowInfo window;
    AXElement application = 0;
    AXElement axWindow = 0;
    // Starts as true so that a run ending before the first look at the page owes no restore. False
    // means this run has DevTools to close again.
    bool devToolsWasOpen = true;
    // Becomes true only after the shortcut was really sent, so the restore never toggles a toolbar
    // this run did not touch.
    bool turnedOnDeviceToolbar = false;

    const Services& services() const { return capture.m_services; }
    void log(const QString& line) const { capture.log(line); }

    auto sleep(double seconds)
    {
        return CallbackAwaiter<Done>([this, seconds](std::function<void(Done)> resume) {
            services().clock.after(seconds, [resume] { resume({}); });
        });
    }
    // A polled wait whose every look asks the desktop.
    auto pollDesktop(double limit, std::function<bool()> condition)
    {
        return CallbackAwaiter<bool>([this, limit, condition = std::move(condition)](std::function<void(bool)> resume) {
            pollUntilAnswered(services().clock,
                [this, condition](std::function<void(bool)> answer) {
                    // Carries the look's result from the work to the answer. They are separate
                    // functions, but the answer runs after the work has returned.
                    auto held = std::make_shared<bool>(false);
                    services().inBackground([condition, held] { *held = condition(); }, [answer, held] { answer(*held); });
                },
                limit, resume, pollInterval);
        });
    }
    // Element reads run off the GUI thread, one after another: the source belongs to that thread.
    template <typename T>
    auto onSource(std::function<T(AXTreeSource&)> work)
    {
        return CallbackAwaiter<T>([this, work = std::move(work)](std::function<void(T)> resume) {
            // The optional lets T be a type without a default value. The work has filled it by the
            // time the second function moves it out.
            auto result = std::make_shared<std::optional<T>>();
            // A plain pointer is enough because the awaiting coroutine holds the Run, and with it
            // the source, until the answer is in.
            AXTreeSource* elements = source.get();
            services().inBackground([work, result, elements] { *result = work(*elements); },
                [resume, result] { resume(std::move(**result)); });
        });
    }
    auto webAreas()
    {
        return onSource<WebAreas>([window = axWindow](AXTreeSource& elements) { return findWebAreas(elements, window); });
    }
    // A polled wait whose every look reads the tree.
    auto pollTree(double limit, std::function<bool(AXTreeSource&)> condition)
    {
        return CallbackAwaiter<bool>([this, limit, condition = std::move(condition)](std::function<void(bool)> resume) {
            AXTreeSource* elements = source.get();
            pollUntilAnswered(services().clock,
                [this, condition, elements](std::function<void(bool)> answer) {
                    auto held = std::make_shared<bool>(false);
                    services().inBackground([condition, elements, held] { *held = condition(*elements); },
                        [answer, held] { answer(*held); });
                },
                limit, resume, pollInterval);
        });
    }
    auto shoot()
    {
        return CallbackAwaiter<CaptureService::Result>([this](std::function<void(CaptureService::Result)> resume) {
            // Shoots the window as it was chosen at the start, so both shots of a run are of the
            // same window.
            services().captureWindow(window, resume);
        });
    }
    // The desktop's answers (window list, the front, activation, keys) are X round trips, which a
    // busy X server answers late: they are asked off the GUI thread too, in turn with the reads.
    template <typename T>
    auto onDesktop(std::function<T()> work)
    {
        return CallbackAwaiter<T>([this, work = std::move(work)](std::function<void(T)> resume) {
            auto result = std::make_shared<std::optional<T>>();
            services().inBackground([work, result] { *result = work(); }, [resume, result] { resume(std::move(**result)); });
        });
    }
    auto frontCheck()
    {
        return onDesktop<bool>([this] { return inFront(); });
    }
    // The front is checked immediately before the key, in the same step: false, and nothing is
    // pressed, when the chosen window is not in front.
    auto pressInFront(KeyStroke stroke)
    {
        return onDesktop<bool>([this, stroke] {
            if (!inFront())
                return false;
            capture.postKeyStroke(stroke);
            return true;
        });
    }
    // Keys go to the chosen window only: the browser in front is not enough when another of its
    // windows (an undocked DevTools) has the focus.
    bool inFront() const
    {
        if (!capture.isChromeFrontmost(chrome))
            return false;
        const std::optional<std::uint32_t> active = capture.desktop.frontmostWindow();
        // When the desktop names no active window, the browser being in front has to do.
        return !active || *active == window.id;
    }
    // The run stops with the line of the front check.
    std::unexpected<MobileCaptureError> notInFront() const
    {
        capture.log(QStringLiteral("Chrome isn't in front any more: stopping"));
        return std::unexpected(MobileCaptureError::of(Kind::chromeNotInFront));
    }
    // DevTools in a window of its own: a window of the browser titled so, whatever its size.
    std::vector<std::uint32_t> devToolsWindows() const
    {
        std::vector<std::uint32_t> found;
        for (const WindowInfo& listed : services().windowList())
            if (listed.pid == chrome.pid && listed.title.value_or(QString()).startsWith(QLatin1String("DevTools")))
                found.push_back(listed.id);
        return found;
    }
    bool devToolsWindowShown() const { return !devToolsWindows().empty(); }
    // A polled wait until neither a DevTools area nor a DevTools window is left.
    auto devToolsClosing(double limit)
    {
        return CallbackAwaiter<bool>([this, limit](std::function<void(bool)> resume) {
            AXTreeSource* elements = source.get();
            pollUntilAnswered(services().clock,
                [this, elements](std::function<void(bool)> answer) {
                    auto docked = std::make_shared<bool>(false);
                    services().inBackground(
                        [this, elements, docked] { *docked = findWebAreas(*elements, axWindow).devTools.has_value() || devToolsWindowShown(); },
                        [answer, docked] { answer(!*docked); });
                },
                limit, resume, pollInterval);
        });
    }
};

ChromeMobileCapture::ChromeMobileCapture(CaptureService captureService, Log log, double devToolsTimeout, double layoutTimeout)
    : ChromeMobileCapture(captureService, std::move(log), devToolsTimeout, layoutTimeout, std::make_unique<X11ChromeDesktop>(), nullptr)
{
}

// The caller keeps ownership of this desktop, which has to outlive the object. The limits are 6
// seconds for DevTools and 4 for the layout.
ChromeMobileCapture::ChromeMobileCapture(Log log, ChromeDesktop& desktop)
    : ChromeMobileCapture(CaptureService(), std::move(log), 6, 4, nullptr, &desktop)
{
}

// One of the two desktops must be given; the given one wins. The reference is bound before the
// owning pointer is moved into its member, which depends on desktop being declared ahead of
// m_ownDesktop. The move does not change the object's address, so the reference stays good.
ChromeMobileCapture::ChromeMobileCapture(CaptureService captureService, Log log, double devToolsTimeout, double layoutTimeout,
                                         std::unique_ptr<ChromeDesktop> ownDesktop, ChromeDesktop* givenDesktop)
    : captureService(captureService)
    , log(std::move(log))
    , devToolsTimeout(devToolsTimeout)
    , layoutTimeout(layoutTimeout)
    , desktop(givenDesktop ? *givenDesktop : *ownDesktop)
    , m_ownDesktop(std::move(ownDesktop))
    , m_worker(std::make_unique<SerialQueue>("pixoranda.browser-walks"))
{
    m_services.accessibilityAvailable = [] { return isAccessibilityTrusted() && XTestKeySender::isAvailable(); };
    m_services.makeSource = [] { return std::make_unique<AtSpiTreeSource>(); };
    m_services.windowList = [] { return CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly); };
    m_services.captureWindow = [service = captureService](const WindowInfo& window, CaptureService::Completion completion) {
        service.captureWindow(window, std::move(completion));
    };
    m_services.inBackground = [this](std::function<void()> work, std::function<void()> done) {
        // One serial queue takes all the work, so tree reads and desktop calls never overlap and
        // run in the order they were asked for.
        m_worker->async([this, work = std::move(work), done = std::move(done)] {
            work();
            // Queued to m_timers, so the answer arrives on that object's thread and the coroutines
            // go on there instead of on the worker.
            QMetaObject::invokeMethod(&m_timers, done, Qt::QueuedConnection);
        });
    };
    m_services.clock.now = bootSeconds;
    m_services.clock.after = [this](double seconds, std::function<void()> then) {
        // Rounded to whole milliseconds: the poll interval of 0.12 becomes 120. With m_timers as
        // context, a timer does not fire once that object is gone.
        QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &m_timers, std::move(then));
    };
}

// Uses the services exactly as given and makes no worker, so they have to bring their own
// background execution and clock.
ChromeMobileCapture::ChromeMobileCapture(Log log, ChromeDesktop& desktop, Services services, double devToolsTimeout,
                                         double layoutTimeout)
    : captureService(CaptureService())
    , log(std::move(log))
    , devToolsTimeout(devToolsTimeout)
    , layoutTimeout(layoutTimeout)
    , desktop(desktop)
    , m_services(std::move(services))
{
}

ChromeMobileCapture::~ChromeMobileCapture()
{
    // Queued desktop calls and reads use the services and the desktop: they end first.
    m_worker.reset();
}

// Height over width decides: 390×844 gives about 2.16 and passes, 768×1024 gives about 1.33 and
// does not. Empty and NaN sizes are refused before the division.
bool ChromeMobileCapture::isPhoneShaped(const Rect& frame)
{
    if (!(frame.size.width > 0) || !(frame.size.height > 0))
        return false;
    const double ratio = frame.size.height / frame.size.width;
    return ratio >= phoneRatioMin && ratio <= phoneRatioMax;
}

void ChromeMobileCapture::capture(std::optional<std::uint32_t> windowID, std::function<void(RunResult)> completion)
{
    // The values follow the order of Run's fields, so a field added or moved there has to be
    // matched here. The last two say that nothing needs undoing yet.
    auto run = std::shared_ptr<Run>(new Run { *this, windowID, std::move(completion), nullptr, {}, {}, 0, 0, true, false });
    runSteps(std::move(run));
}

// The shared pointer lives in the coroutine's frame and keeps the Run alive across each wait. Once
// the turn is taken, every way out goes through finish or fail, otherwise the turn would never be
// passed and later runs would wait for good.
DetachedTask ChromeMobileCapture::runSteps(std::shared_ptr<Run> run)
{
    auto turn = CallbackAwaiter<Done>(takeTurn);
    co_await turn;
    ChromeMobileCapture& self = run->capture;

    // Ends the run: reports, and passes the turn on once the restore (when one is due) is over.
    bool restoreStarted = false;
    // The result is reported without waiting for the restore, but the turn is passed only when the
    // restore calls back. restoreStarted covers the path that has already restored and passed the
    // turn itself, so that neither happens twice.
    auto finish = [&](RunResult result) {
        const bool restoreDue = run->turnedOnDeviceToolbar || !run->devToolsWasOpen;
        if (restoreDue && !restoreStarted) {
            restoreStarted = true;
            restoreChrome(run, [](bool) { passTurn(); });
        } else if (!restoreStarted) {
            passTurn();
        }
        run->completion(std::move(result));
    };
    auto fail = [&](Kind kind) { finish(std::unexpected(Failure { MobileCaptureError::of(kind) })); };

    // 1–4: the browser and its window.
    struct Chosen {
        bool accessible = false;
        std::optional<ChromeDesktop::RunningApplication> chrome;
        std::optional<WindowInfo> window;
    };
    // All desktop questions of the first step go in one background job, which stops at the first
    // missing piece. The checks after it turn that piece into its own error.
    auto choosing = run->onDesktop<Chosen>([run] {
        Chosen chosen;
        chosen.accessible = run->services().accessibilityAvailable();
        if (!chosen.accessible)
            return chosen;
        chosen.chrome = findChromeApp(run->capture.desktop.runningApplications());
        if (chosen.chrome)
            chosen.window = chooseChromeWindow(run->services().windowList(), chosen.chrome->pid, run->windowID);
        return chosen;
    });
    const Chosen chosen = co_await choosing;
    if (!chosen.accessible)
        co_return fail(Kind::accessibilityOff);
    const std::optional<ChromeDesktop::RunningApplication>& chrome = chosen.chrome;
    if (!chrome)
        co_return fail(Kind::chromeNotRunning);
    run->chrome = *chrome;
    const std::optional<WindowInfo>& window = chosen.window;
    if (!window)
        co_return fail(Kind::noChromeWindow);
    run->window = *window;
    // Window titles and page addresses come from outside: escaped, and filled in by one call.
    self.log(QStringLiteral("Start: Chrome window %1 “%2” %3×%4 pt")
                 .arg(QString::number(window->id), logSafe(window->title.value_or(QString())),
                     wholePoints(window->bounds.width()), wholePoints(window->bounds.height())));

    // 6–7: its element tree. A browser absent from the accessibility bus, or one whose window
    // shows nothing readable, was started without accessibility.
    run->source = run->services().makeSource();
    struct Found {
        std::optional<AXElement> application, window;
        bool readable = false;
    };
    auto windowSearch = run->onSource<Found>([pid = run->chrome.pid, bounds = run->window.bounds](AXTreeSource& elements) {
        Found f;
        f.application = manualAccessibility(elements, pid);
        if (!f.application)
            return f;
        f.window = matchAXWindow(elements, *f.application, bounds);
        if (!f.window)
            return f;
        elements.beginWalk();
        const std::optional<AXAttributes> attributes = elements.readSelected(*f.window, AXAttributeSet::structure);
        // One child whose role can be read is enough. A window that is found but has none is
        // reported as accessibility being off, not as a missing window.
        for (AXElement child : attributes && attributes->children ? *attributes->children : std::vector<AXElement> {})
            if (const auto read = elements.readSelected(child, AXAttributeSet::structure); read && read->role)
                f.readable = true;
        return f;
    });
    const Found found = co_await windowSearch;
    if (!found.application)
        co_return fail(Kind::accessibilityOff);
    if (!found.window)
        co_return fail(Kind::noChromeWindow);
    if (!found.readable)
        co_return fail(Kind::accessibilityOff);
    run->application = *found.application;
    run->axWindow = *found.window;

    // 8–9: in front, the desktop shot.
    auto raising = CallbackAwaiter<std::expected<void, MobileCaptureError>>(
        [run](Completion resume) { run->capture.raiseChromeWindow(run->chrome, run->window.id, resume); });
    const std::expected<void, MobileCaptureError> raised = co_await raising;
    if (!raised)
        co_return finish(std::unexpected(Failure { raised.error() }));
    // Taken before any key is pressed, so it shows the window without anything this run opens.
    auto desktopShooting = run->shoot();
    CaptureService::Result desktopShot = co_await desktopShooting;
    if (!desktopShot)
        co_return finish(std::unexpected(Failure { desktopShot.error() }));
    self.log(QStringLiteral("Desktop shot: %1×%2 px").arg(desktopShot->image.width()).arg(desktopShot->image.height()));

    // 10–11: DevTools.
    auto firstLook = run->webAreas();
    WebAreas areas = co_await firstLook;
    if (!areas.page)
        co_return fail(Kind::pageNotFound);
    // From here on a restore is due on every way out if DevTools was closed, which is why a key
    // that was not sent has to set the flag back.
    run->devToolsWasOpen = areas.devTools.has_value();
    if (run->devToolsWasOpen) {
        self.log(QStringLiteral("DevTools was already open"));
    } else {
        auto opening = run->pressInFront(devToolsStroke);
        if (!co_await opening) {
            run->devToolsWasOpen = true; // nothing was pressed: nothing to put back
            co_return finish(std::unexpected(Failure { run->notInFront().error() }));
        }
        self.log(QStringLiteral("Pressing Ctrl+Shift+I (open DevTools)"));
        auto devToolsAppearing = run->pollTree(self.devToolsTimeout, [window = run->axWindow](AXTreeSource& elements) {
            return findWebAreas(elements, window).devTools.has_value();
        });
        const bool opened = co_await devToolsAppearing;
        // The wait only saw the chosen window's tree, where a DevTools window of its own does not
        // appear. One look at the window list tells that case from DevTools not opening at all.
        if (!opened) {
            auto ownWindowLook = run->onDesktop<bool>([run] { return run->devToolsWindowShown(); });
            if (co_await ownWindowLook) {
                self.log(QStringLiteral("DevTools opened in its own window: stopping"));
                co_return fail(Kind::devToolsUndocked);
            }
            self.log(QStringLiteral("DevTools didn't appear within %1 seconds").arg(self.devToolsTimeout, 0, 'f', 1));
            co_return fail(Kind::devToolsDidNotOpen);
        }
    }

    auto settled = [run] {
        return CallbackAwaiter<WebAreas>([run](std::function<void(WebAreas)> done) { settledWebAreas(run, done); });
    };
    auto chooseIPhone = [run](std::optional<AXElement> devTools) {
        return CallbackAwaiter<bool>([run, devTools](std::function<void(bool)> done) { chooseIPhoneInDeviceList(run, devTools, done); });
    };
    // The device list popup serves as the sign that the toolbar is on, as it is looked for inside
    // the DevTools area.
    auto hasDeviceList = [run](const std::optional<WebArea>& devTools) {
        return run->onSource<bool>([devTools](AXTreeSource& elements) {
            return devTools && findDeviceListPopup(elements, devTools->element).has_value();
        });
    };

    // 12–18: the phone view.
    auto firstSettling = settled();
    const WebAreas first = co_await firstSettling;
    if (!first.page)
        co_return fail(Kind::pageNotFound);
    const Rect f0 = first.page->frame;
    Rect phone;
    // The phone view was on before this run touched the toolbar, so no device is picked and the
    // restore leaves the toolbar alone.
    if (isPhoneShaped(f0)) {
        self.log(QStringLiteral("Already showing a phone (%1)").arg(frameText(f0)));
        phone = f0;
    } else {
        std::optional<WebAreas> chosen;
        auto toolbarCheck = hasDeviceList(first.devTools);
        const bool toolbarOn = co_await toolbarCheck;
        // The shortcut is a toggle and would switch this toolbar off, so only the device is
        // changed.
        if (toolbarOn) {
            self.log(QStringLiteral("Device toolbar is on, but not with a phone"));
            auto front = run->frontCheck();
            if (!co_await front)
                co_return finish(std::unexpected(Failure { run->notInFront().error() }));
            // Elements are looked up again because the earlier ones may have been replaced while
            // the run was waiting.
            auto freshLook = run->webAreas();
            const WebAreas fresh = co_await freshLook;
            auto picking = chooseIPhone(fresh.devTools ? std::optional(fresh.devTools->element) : std::nullopt);
            const bool picked = co_await picking;
            // Stands if no iPhone could be picked; the shape check below then fails with this
            // frame in the message.
            chosen = first;
            if (picked) {
                auto pickedSettling = settled();
                chosen = co_await pickedSettling;
            }
        } else {
            if (first.devTools) {
                // The shortcut is one of DevTools' own, so DevTools gets the focus first. The run
                // goes on whatever the focus call answers.
                auto focusing = run->onSource<bool>([devTools = first.devTools->element](AXTreeSource& elements) { return elements.focus(devTools); });
                co_await focusing;
            }
            // Checked after the focus, immediately before the key.
            auto toolbarOpening = run->pressInFront(deviceToolbarStroke);
            if (!co_await toolbarOpening)
                co_return finish(std::unexpected(Failure { run->notInFront().error() }));
            self.log(QStringLiteral("Pressing Ctrl+Shift+M (device toolbar)"));
            run->turnedOnDeviceToolbar = true;
            // Waits for the page to leave its old frame by more than the tolerance of 1. Otherwise
            // the settling below could take the still unchanged layout for the final one. Running
            // out of time is no error, as the shape check decides.
            auto pageReacting = run->pollTree(self.layoutTimeout, [window = run->axWindow, f0](AXTreeSource& elements) {
                const WebAreas looked = findWebAreas(elements, window);
                return looked.page && !rectsNearlyEqual(looked.page->frame, f0, 1);
            });
            co_await pageReacting;
            auto secondSettling = settled();
            const WebAreas second = co_await secondSettling;
            if (!second.page)
                co_return fail(Kind::pageNotFound);
            // Switching the toolbar on may already bring up a phone; the device list is opened
            // only if it did not.
            if (isPhoneShaped(second.page->frame)) {
                chosen = second;
            } else {
                auto secondFront = run->frontCheck();
                if (!co_await secondFront)
                    co_return finish(std::unexpected(Failure { run->notInFront().error() }));
                auto secondFreshLook = run->webAreas();
                const WebAreas fresh = co_await secondFreshLook;
                auto secondPicking = chooseIPhone(fresh.devTools ? std::optional(fresh.devTools->element) : std::nullopt);
                const bool picked = co_await secondPicking;
                chosen = second;
                if (picked) {
                    auto secondPickedSettling = settled();
                    chosen = co_await secondPickedSettling;
                }
            }
        }
        if (!chosen->page)
            co_return fail(Kind::pageNotFound);
        if (!isPhoneShaped(chosen->page->frame)) {
            const Rect frame = chosen->page->frame;
            self.log(QStringLiteral("Not phone-shaped: %1").arg(frameText(frame)));
            // The sentence says the browser has been put back: let the restore finish first.
            const bool restoreDue = run->turnedOnDeviceToolbar || !run->devToolsWasOpen;
            bool skipped = false;
            if (restoreDue) {
                // Set first so that finish neither restores again nor passes the turn, which is
                // done right after this wait. Without a restore due, finish passes it as usual.
                restoreStarted = true;
                auto restoring = CallbackAwaiter<bool>([run](std::function<void(bool)> resume) { restoreChrome(run, resume); });
                skipped = co_await restoring;
                passTurn();
            }
            // Cuts off the fraction, so 390.6 becomes 390. NaN, infinite and huge values become 0,
            // because casting them to int would be undefined.
            const auto whole = [](double value) { return std::isfinite(value) && std::fabs(value) < 2e9 ? int(value) : 0; };
            co_return finish(std::unexpected(Failure { MobileCaptureError::notPhoneShaped(whole(frame.width()), whole(frame.height()), skipped) }));
        }
        phone = chosen->page->frame;
    }

    // 19–22: the phone shot and its cut.
    auto pause = run->sleep(pauseBeforeSecondShot);
    co_await pause;
    auto phoneShooting = run->shoot();
    CaptureService::Result second = co_await phoneShooting;
    if (!second)
        co_return finish(std::unexpected(Failure { second.error() }));
    // The frame is what the tree claims, the zoom what the pixels show. A 390×844 page drawn at
    // 0.75 gives an area of 292.5×633 before clipping to the window.
    const double zoom = detectPageZoom(*second, phone);
    const Rect area = mobileArea(phone, zoom, run->window.bounds);
    std::optional<Capture> mobile = makeMobileCapture(*second, run->window.title, area, zoom);
    if (!mobile)
        co_return fail(Kind::pageNotFound);
    QString line = QStringLiteral("Mobile shot: %1×%2 px (%3").arg(mobile->image.width()).arg(mobile->image.height()).arg(frameText(phone));
    line += zoom < 1 ? QStringLiteral(", drawn at %1%)").arg(std::lround(zoom * 100)) : QStringLiteral(")");
    self.log(line);
    // Success ends through finish as well, so the browser is put back just as after a failure.
    co_return finish(DesktopMobileShots { std::move(*desktopShot), std::move(*mobile) });
}

// Undoes the run's changes in reverse, the toolbar first and then DevTools, since the toolbar is
// reached through DevTools. Each path calls done once; true means the keys could not be sent
// because the window was not in front.
DetachedTask ChromeMobileCapture::restoreChrome(std::shared_ptr<Run> run, std::function<void(bool skipped)> done)
{
    ChromeMobileCapture& self = run->capture;
    const bool openedDevTools = !run->devToolsWasOpen;
    // Asks for the window to come forward if it is not in front, and answers false so that the
    // wait below checks whether it did.
    auto frontLook = run->onDesktop<bool>([run] {
        if (run->inFront())
            return true;
        run->capture.desktop.activateWindow(run->window.id);
        return false;
    });
    if (!co_await frontLook) {
        auto comingForward = run->pollDesktop(restoreFrontTimeout, [run] { return run->inFront(); });
        if (!co_await comingForward) {
            self.log(restoreSkippedLine);
            co_return done(true);
        }
    }
    auto skip = [&] {
        self.log(restoreSkippedLine);
        done(true);
    };

    if (run->turnedOnDeviceToolbar) {
        auto toolbarLook = run->webAreas();
        const WebAreas areas = co_await toolbarLook;
        // Only a toolbar that is still on is switched off.
        auto toolbarCheck = run->onSource<bool>([devTools = areas.devTools](AXTreeSource& elements) {
            // The focus is moved only when the list was found. If either fails no key is sent,
            // because the toggle would switch a closed toolbar on again.
            return devTools && findDeviceListPopup(elements, devTools->element).has_value() && elements.focus(devTools->element);
        });
        const bool toolbarOn = co_await toolbarCheck;
        if (toolbarOn) {
            auto toolbarClosing = run->pressInFront(deviceToolbarStroke);
            if (!co_await toolbarClosing)
                co_return skip();
            self.log(QStringLiteral("Restore: pressing Ctrl+Shift+M (device toolbar off)"));
            // Gives the toolbar time to go before DevTools is looked up again and closed.
            auto pause = run->sleep(pauseAfterToolbarOff);
            co_await pause;
        }
    }
    if (openedDevTools) {
        // Looked up anew, because time has passed since the last look and DevTools may be gone by
        // now.
        auto devToolsLook = run->webAreas();
        const WebAreas areas = co_await devToolsLook;
        // DevTools closed meanwhile (by the user) is not opened again.
        auto ownWindowsLook = run->onDesktop<std::vector<std::uint32_t>>([run] { return run->devToolsWindows(); });
        const std::vector<std::uint32_t> ownWindows = co_await ownWindowsLook;
        if (areas.devTools) {
            auto devToolsClosing = run->pressInFront(devToolsStroke);
            if (!co_await devToolsClosing)
                co_return skip();
            self.log(QStringLiteral("Restore: pressing Ctrl+Shift+I (close DevTools)"));
        } else if (!ownWindows.empty()) {
            // The shortcut only brings a DevTools window of its own forward here; close it as its
            // close button would.
            self.log(QStringLiteral("Restore: closing DevTools' own window"));
            auto closingWindows = run->onDesktop<bool>([run, ownWindows] {
                for (std::uint32_t id : ownWindows)
                    run->capture.desktop.closeWindow(id);
                return true;
            });
            co_await closingWindows;
        }
        // If neither an area nor a window was found there is nothing to wait for, and the restore
        // ends here.
        if (areas.devTools || !ownWindows.empty()) {
            auto closing = run->devToolsClosing(devToolsCloseTimeout);
            const bool closed = co_await closing;
            self.log(closed ? QStringLiteral("Restore: DevTools closed") : QStringLiteral("Restore: DevTools still open"));
        }
    }
    // False means only that the restore was not skipped. DevTools that stayed open after the wait
    // is logged but not reported to the caller.
    done(false);
}

// Looks at the page again and again until nothing has changed for the settle time or the layout
// limit is reached. Either way it hands over the latest layout, which may hold no page, so callers
// check for one.
DetachedTask ChromeMobileCapture::settledWebAreas(std::shared_ptr<Run> run, std::function<void(WebAreas)> done)
{
    const RunClock& clock = run->services().clock;
    auto look = run->webAreas();
    WebAreas last = co_await look;
    double stableSince = clock.now();
    const double deadline = clock.now() + run->capture.layoutTimeout;
    while (clock.now() < deadline) {
        // With a pause of 0.12 and a settle time of 0.5, at least five unchanged looks in a row
        // are needed, the fifth coming after 0.6 seconds.
        auto pause = run->sleep(pollInterval);
        co_await pause;
        auto nextLook = run->webAreas();
        const WebAreas current = co_await nextLook;
        // The DevTools area's frame does not count: only whether there is one.
        const bool differs = current.page.has_value() != last.page.has_value()
            || (current.page && !(current.page->frame == last.page->frame))
            || current.devTools.has_value() != last.devTools.has_value();
        if (differs) {
            last = current;
            // Any change starts the quiet period over, while the deadline stays where it was.
            stableSince = clock.now();
        } else if (clock.now() - stableSince >= settleTime) {
            break;
        }
    }
    done(last);
}

// Opens the popup, waits for an iPhone entry and presses it. The answer true means the entry was
// pressed, not that the page has changed, so the caller lets the layout settle afterwards.
DetachedTask ChromeMobileCapture::chooseIPhoneInDeviceList(std::shared_ptr<Run> run, std::optional<AXElement> devTools,
                                                           std::function<void(bool picked)> done)
{
    ChromeMobileCapture& self = run->capture;
    struct Control {
        std::optional<AXElement> element;
        std::vector<QString> labels;
    };
    auto controlSearch = run->onSource<Control>([devTools](AXTreeSource& elements) {
        Control found;
        // Without a DevTools area there is no place to search, and the run takes the same way out
        // as for a missing popup.
        found.element = devTools ? findDeviceListPopup(elements, *devTools) : std::nullopt;
        if (found.element)
            found.labels = axLabels(elements, *found.element);
        return found;
    });
    const Control control = co_await controlSearch;
    if (!control.element) {
        self.log(QStringLiteral("Device list not found in DevTools"));
        co_return done(false);
    }
    self.log(QStringLiteral("Opening the device list (“%1”)").arg(control.labels.empty() ? QStringLiteral("?") : logSafe(control.labels.front())));
    auto opening = run->onSource<bool>([element = *control.element](AXTreeSource& elements) { return elements.press(element); });
    // The answer to the press is not used; whether an entry turns up in the wait below decides.
    co_await opening;

    // Shared between the looks in the background and this coroutine, which reads it only after the
    // wait has succeeded.
    auto entry = std::make_shared<std::optional<AXElement>>();
    // The entries may hang elsewhere in the tree than under the popup, so DevTools and the whole
    // application are given as well. devTools has a value here, because a control is found only
    // inside it.
    const std::vector<AXElement> roots { *control.element, *devTools, run->application };
    auto entryWait = run->pollTree(deviceListTimeout, [entry, roots](AXTreeSource& elements) {
        *entry = pickIPhoneItem(elements, roots);
        return entry->has_value();
    });
    const bool found = co_await entryWait;
    if (!found) {
        self.log(QStringLiteral("No iPhone in the device list"));
        // Keys go to the browser only.
        auto closingList = run->pressInFront(escapeStroke);
        co_await closingList;
        co_return done(false);
    }
    const AXElement item = **entry;
    // Read before the press, as the entry may vanish together with the list once it is chosen.
    auto naming = run->onSource<std::vector<QString>>([item](AXTreeSource& elements) { return axLabels(elements, item); });
    const std::vector<QString> names = co_await naming;
    self.log(QStringLiteral("Picking “%1”").arg(names.empty() ? QStringLiteral("iPhone") : logSafe(names.front())));
    auto pressing = run->onSource<bool>([item](AXTreeSource& elements) { return elements.press(item); });
    co_await pressing;
    done(true);
}

}
