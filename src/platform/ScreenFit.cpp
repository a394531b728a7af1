#include "platform/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace pixoranda::ScreenFit {

namespace {

QMargins& lastSeenFrame()
{
    static QMargins frame;
    return frame;
}

void apply(QWidget& window, QWidget* content, QSize contentMinimum, const Fitted& fitted)
{
    if (content)
        content->setMinimumSize(fitted.minimum.boundedTo(contentMinimum));
    window.setMinimumSize(fitted.minimum);
    window.setGeometry(fitted.geometry);
}

// Watches the window's first exposure, when the window manager has framed it: with a frame other
// than the one it was placed with, it may have to be placed again.
class FramedCheck final : public QObject {
public:
    FramedCheck(QWidget& window, QWidget* content, QSize contentMinimum, QSize wanted, QSize minimum, QScreen* screen,
        QMargins placedWith)
        : QObject(&window)
        , m_window(&window)
        , m_content(content)
        , m_contentMinimum(contentMinimum)
        , m_wanted(wanted)
        , m_minimum(minimum)
        , m_screen(screen)
        , m_placedWith(placedWith)
    {
        window.winId();
        if (QWindow* handle = window.windowHandle())
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !m_window || !m_window->windowHandle() || !m_window->windowHandle()->isExposed())
            return QObject::eventFilter(watched, event);
        watched->removeEventFilter(this);
        const QMargins frame = m_window->windowHandle()->frameMargins();
        if (!frame.isNull())
            lastSeenFrame() = frame;
        // Placed again only when the frame it was placed with was wrong and the window does not fit
        // with its real one: a window that fits stays where the user saw it appear.
        if (frame != m_placedWith && m_screen) {
            const QRect available = m_screen->availableGeometry();
            const Fitted fitted = fit(m_wanted, m_minimum, available, frame);
            if (fitted.minimum != m_window->minimumSize() || !available.contains(m_window->frameGeometry()))
                apply(*m_window, m_content, m_contentMinimum, fitted);
        }
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    QSize m_contentMinimum; // its own, before any capping
    QSize m_wanted;
    QSize m_minimum;
    QPointer<QScreen> m_screen;
    QMargins m_placedWith;
};

}

Fitted fit(QSize wanted, QSize minimum, QRect available, QMargins frame)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
        std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    // Centred with its frame, the frame's top-left kept inside the area.
    const int x = available.left() + std::max(0, (available.width() - size.width() - frame.left() - frame.right()) / 2) + frame.left();
    const int y = available.top() + std::max(0, (available.height() - size.height() - frame.top() - frame.bottom()) / 2) + frame.top();
    return { QRect(QPoint(x, y), size), minimum.boundedTo(room) };
}

QMargins knownFrame() { return lastSeenFrame(); }

void place(QWidget& window, QWidget* content, QSize wanted, QSize minimum, QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window.setMinimumSize(minimum);
        window.resize(wanted);
        return;
    }
    const QMargins frame = knownFrame();
    const QSize contentMinimum = content ? content->minimumSize() : QSize();
    apply(window, content, contentMinimum, fit(wanted, minimum, screen->availableGeometry(), frame));
    new FramedCheck(window, content, contentMinimum, wanted, minimum, screen, frame);
}

}
