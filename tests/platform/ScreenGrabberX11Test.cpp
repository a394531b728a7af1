#include "platform/Monitor.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowGrabber.h"
#include "platform/X11Connection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cctype>
#include <future>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Every pixel differs from its neighbours, so a shifted, mirrored or channel-swapped grab shows.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (y * 5 + 3 * x) & 0xff, (x ^ y) & 0xff));
    return image;
}

class PatternWindow final : public QWidget {
public:
    PatternWindow(QRect geometry, QImage picture)
        : m_picture(std::move(picture))
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

// Waits until the screen shows `expected` at `where` (the server shows a mapped window a little
// after the client painted it).
bool screenShows(ScreenGrabber& grabber, const QRect& where, const QImage& expected)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QTest::qWait(30);
        if (grabber.grab(where) == expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            return true;
    }
    return false;
}

}

TEST(ScreenGrabber, BothMethodsReturnThePaintedPixelsExactly)
{
    ASSERT_TRUE(X11Connection::isAvailable());
    const QRect where(130, 170, 301, 203);
    const QImage picture = pattern(where.size());
    PatternWindow window(where, picture);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

    ScreenGrabber shared(X11Connection::connection(), X11Connection::rootWindow());
    ScreenGrabber plain(X11Connection::connection(), X11Connection::rootWindow(), ScreenGrabber::Method::getImage);
    EXPECT_EQ(shared.method(), ScreenGrabber::Method::sharedMemory);
    EXPECT_EQ(plain.method(), ScreenGrabber::Method::getImage);
    ASSERT_TRUE(screenShows(shared, where, picture));

    const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (ScreenGrabber* grabber : { &shared, &plain }) {
        const QImage image = grabber->grab(where);
        ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(image.size(), where.size());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    }

    // A rectangle reaching past the screen's edge is cut to what lies on it; one wholly off it is null.
    const QRect root = shared.rootBounds();
    EXPECT_EQ(shared.grab(QRect(root.width() - 10, 5, 50, 20)).size(), QSize(10, 20));
    EXPECT_TRUE(shared.grab(QRect(root.width() + 5, 5, 50, 20)).isNull());
    // The segment grows for a larger grab after a small one.
    EXPECT_EQ(shared.grab(QRect(0, 0, 4, 4)).size(), QSize(4, 4));
    EXPECT_EQ(shared.grab(root).size(), root.size());
}

TEST(WindowGrabber, APartlyCoveredWindowComesOutWhole)
{
    ASSERT_TRUE(WindowGrabber::isAvailable(X11Connection::connection()));
    const QRect where(200, 200, 240, 160);
    const QImage picture = pattern(where.size());
    PatternWindow window(where, picture);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    QImage cover(120, 90, QImage::Format_RGB32);
    cover.fill(qRgb(10, 200, 30));
    PatternWindow covering(QRect(where.topLeft() + QPoint(60, 40), cover.size()), cover);
    covering.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&covering, 5000));
    ScreenGrabber screen(X11Connection::connection(), X11Connection::rootWindow());
    ASSERT_TRUE(screenShows(screen, covering.geometry(), cover));

    // The grab waits for our own event loop to repaint the window, so it runs on another thread.
    auto pending = std::async(std::launch::async,
        [id = xcb_window_t(window.winId())] { return WindowGrabber::grab(X11Connection::connection(), id); });
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    const QImage image = pending.get();
    EXPECT_EQ(image, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(WindowGrabber::grab(X11Connection::connection(), 0x7ffffff0).isNull());
    // Undoing the redirect leaves the screen as it was.
    EXPECT_TRUE(screenShows(screen, covering.geometry(), cover));
}

TEST(Monitor, TheRootWindowIsOneMonitorMatchingQtsScreen)
{
    const std::vector<Monitor> monitors = Monitor::list();
    ASSERT_FALSE(monitors.empty());
    QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<Monitor> monitor = Monitor::forScreen(*screen, monitors);
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(monitor->geometry.size(), screen->geometry().size() * screen->devicePixelRatio());
}

namespace {

// What this process holds resident of its System V shared memory mappings, from its smaps.
qint64 residentSharedSegmentKilobytes()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool inSegment = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        // A mapping's first line is its address range, "start-end perms offset device inode path".
        const bool header = !line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line.front())) && line.contains('-')
            && line.indexOf(' ') > line.indexOf('-');
        if (header)
            inSegment = line.contains("SYSV");
        if (inSegment && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').front().toLongLong();
    }
    return total;
}

}

// Readied, the segment is written by the server but none of its pages is read here: they join the
// process's resident memory with the first grab, which reads the screen as exactly as ever, and
// leave it again when the copied pages are let go; the next grab reads the screen as exactly.
TEST(ScreenGrabber, ASegmentsPagesAreResidentOnlyBetweenAGrabAndTheirRelease)
{
    ASSERT_TRUE(X11Connection::isAvailable());
    const QRect where(40, 60, 640, 480);
    const QImage picture = pattern(where.size());
    PatternWindow window(where, picture);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

    const qint64 before = residentSharedSegmentKilobytes();
    ScreenGrabber grabber(X11Connection::connection(), X11Connection::rootWindow());
    grabber.prepare(QRect(0, 0, 800, 600));
    EXPECT_EQ(residentSharedSegmentKilobytes(), before) << "prepared, not read";
    ASSERT_TRUE(screenShows(grabber, where, picture));
    EXPECT_GT(residentSharedSegmentKilobytes(), before + 1000) << "read by the grab";
    EXPECT_EQ(grabber.method(), ScreenGrabber::Method::sharedMemory);

    grabber.releaseCopiedPages();
    EXPECT_EQ(residentSharedSegmentKilobytes(), before) << "let go";
    ASSERT_TRUE(screenShows(grabber, where, picture)) << "grabbed again after the release";
    EXPECT_EQ(grabber.method(), ScreenGrabber::Method::sharedMemory);
}
