#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

// Proves the test display works: a window is mapped on the X server and its pixels read back
// from the screen.
TEST(X11Harness, AMappedWindowCanBeReadBackFromTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(255, 0, 128));
    window.setPalette(palette);
    window.setGeometry(100, 100, 200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

    QImage pixels;
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(50);
        pixels = window.screen()->grabWindow(0, 150, 150, 10, 10).toImage();
    } while (pixels.pixelColor(5, 5) != QColor(255, 0, 128) && timer.elapsed() < 5000);
    EXPECT_EQ(pixels.pixelColor(5, 5), QColor(255, 0, 128));
}
