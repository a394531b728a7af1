#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A full-screen picture the capture must reproduce: red on the left half, blue on the right.
class PatternWindow final : public QWidget {
public:
    PatternWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(220, 20, 30));
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(20, 40, 210));
    }
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible windows of a process, as the X server lists them.
QStringList visibleWindows(qint64 pid)
{
    const QString found = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) });
    return found.isEmpty() ? QStringList() : found.split(u'\n');
}

QRect geometry(const QString& window)
{
    const QString shell = run(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
    const auto value = [&](const char* name) {
        const QRegularExpression line(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(name)), QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return { value("X"), value("Y"), value("WIDTH"), value("HEIGHT") };
}

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

}

TEST(AppEndToEnd, TheDisplayHotKeyOpensAnEditorWithTheScreensPixels)
{
    // Straight to the tray: no welcome tour over the screen.
    Preferences::shared().setBool(QStringLiteral("onboarding.completed"), true);
    Preferences::shared().sync();

    PatternWindow pattern;
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted());
    QTest::qWait(1500); // launch: tray icon and hot-key grabs

    QStringList windows;
    for (int attempt = 0; attempt < 2 && windows.isEmpty(); ++attempt) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }), 0);
        (void)QTest::qWaitFor([&] { return !(windows = visibleWindows(app.processId())).isEmpty(); }, 5000);
    }
    ASSERT_EQ(windows.size(), 1) << "one editor window";

    pattern.hide();
    QTest::qWait(500);
    const QRect editor = geometry(windows.front());
    ASSERT_GT(editor.width(), 100);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, editor.x(), editor.y(), editor.width(), editor.height()).toImage();
    const QColor left = screen.pixelColor(screen.width() / 4, screen.height() / 2);
    const QColor right = screen.pixelColor(screen.width() * 3 / 4, screen.height() / 2);
    EXPECT_TRUE(near(left, QColor(220, 20, 30))) << left.name().toStdString();
    EXPECT_TRUE(near(right, QColor(20, 40, 210))) << right.name().toStdString();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(5000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
}
