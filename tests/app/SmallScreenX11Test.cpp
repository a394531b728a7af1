// The editor and settings windows on screens smaller than they would like, under openbox: each
// window and its frame stay on the screen, and every button they show lies on it or in a scroll
// area that can bring it there.
#include "editorwindow/EditorWindowController.h"
#include "platform/Preferences.h"
#include "settings/SettingsView.h"
#include "support/DesktopPeers.h"
#include "support/FakeShellServices.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

bool runXrandr(const QStringList& arguments)
{
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(10000) && xrandr.exitCode() == 0;
}

// A screen of that size on the test's display while it lives: a RandR monitor over the top-left
// of the X screen in place of the whole one, which Qt takes as its only screen.
class SmallScreen final {
public:
    explicit SmallScreen(QSize size)
        : m_size(size)
    {
        // A monitor left behind by a run that ended abruptly goes first.
        runXrandr({ QStringLiteral("--delmonitor"), QString::fromLatin1(monitorName) });
        m_made = runXrandr({ QStringLiteral("--setmonitor"), QString::fromLatin1(monitorName),
            QStringLiteral("%1/%2x%3/%4+0+0").arg(size.width()).arg(size.width() / 4).arg(size.height()).arg(size.height() / 4),
            QStringLiteral("screen") });
        m_ready = m_made && QTest::qWaitFor([&] { return geometry().size() == size; }, 10000);
        QTest::qWait(300); // the window manager has taken in the new layout
    }
    ~SmallScreen()
    {
        if (m_made)
            runXrandr({ QStringLiteral("--delmonitor"), QString::fromLatin1(monitorName) });
        (void)QTest::qWaitFor([&] { return geometry().size() != m_size; }, 10000);
    }
    SmallScreen(const SmallScreen&) = delete;
    SmallScreen& operator=(const SmallScreen&) = delete;

    bool isReady() const { return m_ready; }
    static QRect geometry()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }

private:
    static constexpr const char* monitorName = "PIXORANDA-SMALL";
    QSize m_size;
    bool m_made = false;
    bool m_ready = false;
};

// Scrolled as far as its bar allows towards showing [start, start + length) within [from, from + room).
int broughtInto(int start, int length, int from, int room, const QScrollBar& bar)
{
    const int wanted = length <= room ? std::clamp(start, from, from + room - length) : from;
    const int scrolled = std::clamp(start - wanted, bar.minimum() - bar.value(), bar.maximum() - bar.value());
    return start - scrolled;
}

// Where the button can be seen, in global points: its rectangle within every widget around it; a
// scroll area brings any part of its content into its viewport, as far as its scroll bars go.
QRect reachableRect(const QAbstractButton& button)
{
    QRect rect(button.mapToGlobal(QPoint()), button.size());
    for (const QWidget* widget = button.parentWidget(); widget; widget = widget->parentWidget()) {
        const QRect around(widget->mapToGlobal(QPoint()), widget->size());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        if (area && widget == area->viewport()) {
            rect.moveLeft(broughtInto(rect.left(), rect.width(), around.left(), around.width(), *area->horizontalScrollBar()));
            rect.moveTop(broughtInto(rect.top(), rect.height(), around.top(), around.height(), *area->verticalScrollBar()));
        }
        if (!around.contains(rect))
            return {};
        if (widget->isWindow())
            break;
    }
    return rect;
}

QString nameOf(const QAbstractButton& button)
{
    for (const QString& name : { button.accessibleName(), button.text(), button.toolTip(), button.objectName() })
        if (!name.isEmpty())
            return name;
    return QString::fromLatin1(button.metaObject()->className());
}

// The buttons the window shows that cannot be brought onto the screen.
QStringList unreachableButtons(const QWidget& window)
{
    const QRect screen = SmallScreen::geometry();
    QStringList out;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible() && !screen.contains(reachableRect(*button)))
            out << nameOf(*button);
    return out;
}

// Pairs of showing buttons that cover one another where they are now (a click meant for one of them
// may reach the other).
QStringList overlappingButtons(const QWidget& window)
{
    std::vector<const QAbstractButton*> shown;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible())
            shown.push_back(button);
    QStringList out;
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            if (shown[a]->isAncestorOf(shown[b]) || shown[b]->isAncestorOf(shown[a]))
                continue;
            const QRect first(shown[a]->mapToGlobal(QPoint()), shown[a]->size());
            const QRect second(shown[b]->mapToGlobal(QPoint()), shown[b]->size());
            if (first.intersects(second))
                out << nameOf(*shown[a]) + QStringLiteral(" over ") + nameOf(*shown[b]);
        }
    return out;
}

// Shown, framed by the window manager, and settled where it goes.
bool shownAndFramed(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        return false;
    const bool framed = QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000);
    QTest::qWait(300);
    return framed;
}

class SmallScreenX11 : public testing::TestWithParam<QSize> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.isReady());
        Preferences::shared().remove(QStringLiteral("editorWindowSize"));
        screen.emplace(GetParam());
        ASSERT_TRUE(screen->isReady());
    }
    void TearDown() override { screen.reset(); }

    test::WindowManagerProcess manager;
    std::optional<SmallScreen> screen;
};

Capture displayCapture()
{
    Capture capture;
    capture.image = QImage(QSize(1600, 1200), QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    capture.rect = Rect(0, 0, 800, 600);
    capture.kind = Capture::Kind::display;
    return capture;
}

}

TEST_P(SmallScreenX11, TheEditorWindowAndEveryButtonItShowsAreOnTheScreen)
{
    EditorWindowController controller(displayCapture());
    controller.showWindow();
    QWidget& window = *controller.window();
    ASSERT_TRUE(shownAndFramed(window));
    EXPECT_TRUE(SmallScreen::geometry().contains(window.frameGeometry())) << "frame on the screen";
    EXPECT_LE(window.minimumWidth(), SmallScreen::geometry().width()) << "it can be shrunk to the screen";
    EXPECT_EQ(unreachableButtons(window).join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(overlappingButtons(window).join(QStringLiteral(", ")).toStdString(), "");
}

TEST_P(SmallScreenX11, TheSettingsWindowAndEveryPaneAreOnTheScreen)
{
    const test::LaunchedShell shell = test::launchedShell(true);
    shell.delegate->showSettings();
    QWidget& window = *shell.delegate->settingsWindow();
    ASSERT_TRUE(shownAndFramed(window));
    EXPECT_TRUE(SmallScreen::geometry().contains(window.frameGeometry())) << "frame on the screen";
    auto* view = window.findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    for (const SettingsView::Pane pane : SettingsView::allPanes) {
        SCOPED_TRACE(SettingsView::rawValue(pane).toStdString());
        view->setPane(pane);
        QTest::qWait(300); // the pane has faded in
        EXPECT_EQ(unreachableButtons(window).join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_EQ(overlappingButtons(window).join(QStringLiteral(", ")).toStdString(), "");
    }
    window.close();
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenX11, testing::Values(QSize(800, 600), QSize(1024, 600)),
    [](const testing::TestParamInfo<QSize>& info) { return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString(); });
