/*
 * Runs one area selection from the request to the answer. A selector first settles what lies under
 * the overlay, a frozen picture per screen or the live screen, and then shows one view per screen.
 * One view grabs all input, and the selector passes pointer events on to the view they concern. A
 * view's result, Escape or a right click ends in the same finishing step, which obtains the
 * pixels, takes the overlay down and calls the completion from a timer. The stored completion
 * doubles as the mark that the selection is still open, and frozen pictures and screens are
 * matched by index.
 */
#include "capture/AreaSelector.h"

#include "capture/HiddenOwnWindows.h"
#include "capture/ScreenBeneathOverlay.h"
#include "capture/SelectionView.h"
#include "model/QtConversions.h"
#include "platform/Compositor.h"
#include "platform/Monitor.h"
#include "platform/ScreenGrabber.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

namespace pixoranda {

namespace {

AreaSelector* running = nullptr;

// Each screen's pixels at the moment the selection starts, at the screen's pixel density.
std::vector<QImage> freezeScreens()
{
    std::vector<QImage> frozen;
    ScreenGrabber* grabber = ScreenGrabber::shared();
    const std::vector<Monitor> monitors = Monitor::list();
    // Every screen adds exactly one image, even when its grab fails, because later code finds a
    // screen's picture by its index in the screen list.
    for (QScreen* screen : QGuiApplication::screens()) {
        const std::optional<Monitor> monitor = Monitor::forScreen(*screen, monitors);
        QImage pixels = grabber && monitor ? grabber->grab(monitor->geometry) : QImage();
        if (pixels.isNull()) {
            // Nothing to show under the overlay; a plain dark screen still lets the user select.
            pixels = QImage(screen->geometry().size() * screen->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::black);
        }
        // The ratio makes the image draw at the screen's logical size: 3840 pixels at ratio 2
        // cover 1920 points. `frozenPixels` reads it back to convert points to pixels.
        pixels.setDevicePixelRatio(screen->devicePixelRatio());
        frozen.push_back(std::move(pixels));
    }
    return frozen;
}

}

AreaSelector::AreaSelector(Completion completion)
    : m_continuation(std::move(completion))
{
    running = this;
}

AreaSelector::~AreaSelector()
{
    // A newer selector may have registered itself before this one is deleted, and its entry must
    // survive.
    if (running == this)
        running = nullptr;
}

AreaSelector* AreaSelector::current()
{
    return running;
}

// The selector has no parent and deletes itself at the end of `tearDown`, after the completion has
// run.
void AreaSelector::selectArea(Completion completion)
{
    auto* selector = new AreaSelector(std::move(completion));
    if (!ScreenGrabber::shared()) {
        selector->present({});
        return;
    }
    if (Compositor::isRunning()) {
        // The user sees the live screen through the overlay, and what is seen is what is taken.
        selector->m_hiddenOwnWindows = std::make_unique<HiddenOwnWindows>();
        selector->present({});
        return;
    }
    // Without a compositor the overlay shows a frozen picture of the screen, which must not hold
    // our own windows.
    auto hidden = std::make_shared<HiddenOwnWindows>();
    const QPointer<AreaSelector> guarded(selector);
    auto freeze = [guarded, hidden] {
        if (!guarded)
            return;
        // The grab must come before the restore, or our own windows would be in the picture.
        std::vector<QImage> frozen = freezeScreens();
        hidden->restore();
        guarded->present(std::move(frozen));
    };
    // With nothing hidden there is nothing to wait for, but the zero timer still lets `selectArea`
    // return before the screens are read.
    if (hidden->isEmpty()) {
        QTimer::singleShot(0, selector, freeze);
        return;
    }
    // The wait blocks, so it runs on a worker; what it waits for keeps `hidden` alive on this thread.
    QThreadPool::globalInstance()->start([waiting = hidden.get(), selector, freeze = std::move(freeze)]() mutable {
        waiting->waitUntilGone();
        // Queued to the selector's thread, since the grab and the overlay windows belong on the
        // GUI thread and not on the worker.
        QMetaObject::invokeMethod(selector, std::move(freeze), Qt::QueuedConnection);
    });
}

void AreaSelector::present(std::vector<QImage> frozenScreens)
{
    m_frozen = std::move(frozenScreens);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QPoint mouse = QCursor::pos();
    SelectionView* keyView = nullptr;
    for (qsizetype index = 0; index < screens.size(); ++index) {
        QScreen* screen = screens[index];
        auto* view = new SelectionView(screen, index < qsizetype(m_frozen.size()) ? m_frozen[index] : QImage());
        const QPointF origin = screen->geometry().topLeft();
        QPointer<AreaSelector> selector(this);
        // The view reports in its own coordinates; adding the screen's origin makes them global.
        // On a screen starting at x 1920, a local x of 10 becomes 1930.
        view->onFinish = [selector, origin](std::optional<Rect> rect) {
            if (!selector)
                return;
            selector->finish(rect ? std::optional(rect->offsetBy(origin.x(), origin.y())) : std::nullopt);
        };
        view->onMouseEvent = [selector](QMouseEvent* event) {
            if (selector)
                selector->routeMouseEvent(event);
        };
        view->show();
        if (!keyView && screen->geometry().contains(mouse))
            keyView = view;
        m_views.push_back(view);
    }
    // The pointer may lie on no listed screen; some view must still take the grab, or Escape and
    // clicks might not arrive.
    if (!keyView && !m_views.empty())
        keyView = m_views.front();
    for (SelectionView* view : m_views)
        view->setPointer(fromQt(QPointF(mouse - view->geometry().topLeft())));
    if (keyView) {
        keyView->raise();
        keyView->activateWindow();
        keyView->setFocus();
        keyView->grabKeyboard();
        keyView->grabMouse(SelectionView::selectionCursor());
        m_grabber = keyView;
    }
    // Installed on the application, so Escape is seen whichever object the key press is sent to.
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

SelectionView* AreaSelector::viewAt(QPointF global) const
{
    for (SelectionView* view : m_views)
        if (QRectF(view->geometry()).contains(global))
            return view;
    return nullptr;
}

// Whichever overlay window holds the grab receives every pointer event; the view under the
// pointer, or the one a drag started in, handles it in its own coordinates.
void AreaSelector::routeMouseEvent(QMouseEvent* event)
{
    const QPointF global = event->globalPosition();
    auto local = [global](SelectionView* view) { return global - QPointF(view->geometry().topLeft()); };
    // The view a drag started in keeps it until release, even when the pointer crosses onto
    // another screen.
    SelectionView* dragging = nullptr;
    for (SelectionView* view : m_views)
        if (view->isDragging())
            dragging = view;
    SelectionView* under = viewAt(global);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::RightButton) {
            finish(std::nullopt);
            return;
        }
        if (event->button() == Qt::LeftButton && under && !dragging)
            under->pressed(local(under));
        return;
    case QEvent::MouseMove:
        if (dragging) {
            dragging->dragged(local(dragging));
            return;
        }
        // Views the pointer is not over drop their stored position, so at most one view keeps one.
        for (SelectionView* view : m_views)
            if (view == under)
                view->pointerMoved(local(view));
            else if (view->pointer())
                view->pointerLeft();
        return;
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton && dragging)
            dragging->released(local(dragging));
        return;
    default:
        return;
    }
}

bool AreaSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QImage AreaSelector::frozenPixels(const Rect& rect) const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size() && index < qsizetype(m_frozen.size()); ++index) {
        const QRect bounds = screens[index]->geometry();
        if (!QRectF(bounds).contains(toQt(rect).center()))
            continue;
        const QImage& frozen = m_frozen[index];
        const double ratio = frozen.devicePixelRatio();
        const QRect pixels(int(std::lround((rect.minX() - bounds.x()) * ratio)),
            int(std::lround((rect.minY() - bounds.y()) * ratio)), int(std::lround(rect.width() * ratio)),
            int(std::lround(rect.height() * ratio)));
        QImage cut = frozen.copy(pixels);
        // The cut is handed on as plain pixels, so its logical size equals its pixel size.
        cut.setDevicePixelRatio(1);
        return cut;
    }
    return {};
}

void AreaSelector::finish(std::optional<Rect> result)
{
    if (!m_continuation)
        return;
    Completion continuation = std::move(m_continuation);
    // A moved-from `std::function` may still hold something, so it is emptied explicitly; the
    // check above relies on that to ignore later calls.
    m_continuation = nullptr;
    if (m_keyMonitor)
        qApp->removeEventFilter(this);
    m_keyMonitor = false;
    if (m_grabber) {
        m_grabber->releaseMouse();
        m_grabber->releaseKeyboard();
    }
    m_grabber = nullptr;
    for (SelectionView* view : m_views) {
        view->onFinish = nullptr;
        view->onMouseEvent = nullptr;
    }
    if (!result) {
        tearDown(std::nullopt, std::move(continuation));
        return;
    }
    SelectionView* under = viewAt(toQt(*result).center());
    // The frozen picture is cut before `tearDown` clears it. With a see-through overlay and no
    // view under the centre, this path reports the rectangle with a null image.
    if (!m_frozen.empty() || !under) {
        tearDown(AreaSelection { *result, frozenPixels(*result) }, std::move(continuation));
        return;
    }
    const Rect rect = *result;
    // The overlay stays up until the pixels arrive; only then does the callback take it down.
    readScreenBeneathOverlay(*under, rect, this, [this, rect, continuation = std::move(continuation)](QImage pixels) mutable {
        tearDown(AreaSelection { rect, std::move(pixels) }, std::move(continuation));
    });
}

void AreaSelector::tearDown(std::optional<AreaSelection> selection, Completion continuation)
{
    for (SelectionView* view : m_views) {
        view->hide();
        view->close();
    }
    m_views.clear();
    m_frozen.clear();
    // Our own windows come back only after the overlay is hidden and the pixels have been read, so
    // they cannot get into the result.
    if (m_hiddenOwnWindows)
        m_hiddenOwnWindows->restore();
    m_hiddenOwnWindows.reset();
    // The overlay is unmapped now; the caller hears of it once the screen no longer shows it.
    QTimer::singleShot(50, this, [this, continuation = std::move(continuation), selection = std::move(selection)] {
        continuation(selection);
        deleteLater();
    });
}

}
