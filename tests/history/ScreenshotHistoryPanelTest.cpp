#include "history/ScreenshotHistoryController.h"
#include "history/ScreenshotHistoryPanel.h"
#include "platform/HotKeys.h"
#include "support/FakePasteDesktop.h"
#include "support/LibraryFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

int brightest(const QImage& image, const QRect& area)
{
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    return most;
}

struct PanelShot {
    QImage image;
    QColor accent;
};

// Services for a panel that stays up: the modifiers held, no application in front.
HistoryControllerServices panelHeld(FakePasteDesktop& desktop)
{
    HistoryControllerServices services;
    services.heldModifiers = [] { return Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier; };
    services.frontmost = [] { return std::nullopt; };
    services.pasteDesktop = &desktop;
    return services;
}

PanelShot panelWith(int shots)
{
    LibraryFixture library(QStringLiteral("panel-%1").arg(shots));
    auto lib = library.open();
    for (int i = 0; i < shots; ++i) {
        library.now = library.now.addSecs(1);
        library.import(*lib, pngBytes(500 + i, { 300, 200 }));
    }
    HotKeys hotKeys;
    FakePasteDesktop desktop;
    HistoryControllerServices services = panelHeld(desktop);
    services.decodeOnCallingThread = true;
    ScreenshotHistoryController controller(hotKeys, std::move(lib), services);
    controller.openPanel();
    controller.panel()->grab();
    QCoreApplication::processEvents(); // the thumbnails arrive
    PanelShot shot { controller.panel()->grab().toImage(), controller.panel()->palette().color(QPalette::Highlight) };
    controller.closePanel(QStringLiteral("test"));
    return shot;
}

// Where the view puts things in the 680 × 500 panel.
const QRect hintBar(18, 460, 644, 22);
const QRect olderChevron(18, 18, 30, 360);
const QRect newerChevron(632, 18, 30, 360);

}

TEST(ScreenshotHistoryPanel, EmptyOneAndTwelveShots)
{
    const PanelShot empty = panelWith(0);
    ASSERT_EQ(empty.image.size(), QSize(680, 500));
    EXPECT_GT(brightest(empty.image, hintBar), 200) << "the hint bar is there below the empty state";
    EXPECT_GT(brightest(empty.image, QRect(200, 200, 280, 60)), 200) << "No screenshots yet";
    EXPECT_LT(brightest(empty.image, olderChevron), 60);

    // One shot: both chevrons dim, one highlighted cell in the middle of the strip.
    const PanelShot one = panelWith(1);
    EXPECT_LT(brightest(one.image, olderChevron), 110);
    EXPECT_LT(brightest(one.image, newerChevron), 110);
    const QColor oneOutline = one.image.pixelColor(312, 425);
    EXPECT_NEAR(oneOutline.hue(), one.accent.hue(), 12) << oneOutline.name().toStdString();

    // Twelve: nine cells, the newest at the right end with the outline; older is bright, newer dim.
    const PanelShot twelve = panelWith(12);
    EXPECT_GT(brightest(twelve.image, olderChevron), 180);
    EXPECT_LT(brightest(twelve.image, newerChevron), 110);
    EXPECT_NEAR(twelve.image.pixelColor(560, 425).hue(), twelve.accent.hue(), 12);
    EXPECT_NE(twelve.image.pixelColor(64, 425).hue(), twelve.accent.hue()) << "the leftmost cell is not selected";
    EXPECT_GT(brightest(twelve.image, QRect(64, 410, 56, 30)), 40) << "the ninth cell is drawn";
    EXPECT_GT(brightest(twelve.image, hintBar), 200);
}

TEST(ScreenshotHistoryPanel, ThePreviewCastsASoftShadow)
{
    const PanelShot one = panelWith(1);
    // Along the middle of the preview, from its left edge to the picture (light blue).
    const int y = 200;
    int edge = -1;
    for (int x = 60; x < 340 && edge < 0; ++x)
        if (one.image.pixelColor(x, y).blue() > 150)
            edge = x;
    ASSERT_GT(edge, 70);
    const auto grey = [&](int x) { return qGray(one.image.pixel(x, y)); };
    // Darkest against the picture, lighter pixel by pixel, and gone a blur's reach away.
    EXPECT_LT(grey(edge - 1), grey(edge - 3));
    EXPECT_LT(grey(edge - 3), grey(edge - 6));
    EXPECT_EQ(grey(edge - 12), grey(edge - 20)) << "the backdrop";
}

TEST(ScreenshotHistoryPanel, KeysGoToTheHooksOrOnToTheNormalHandling)
{
    HotKeys hotKeys;
    FakePasteDesktop desktop;
    HistoryControllerServices services;
    services.pasteDesktop = &desktop;
    LibraryFixture library(QStringLiteral("panel-hooks"));
    ScreenshotHistoryController controller(hotKeys, library.open(), services);
    const std::unique_ptr<ScreenshotHistoryPanel> panel = controller.makePanel();
    const auto accepted = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(panel.get(), &event);
        return event.isAccepted();
    };
    std::vector<int> asked;
    std::vector<Qt::KeyboardModifiers> flags;
    panel->onFlagsChanged = [&](Qt::KeyboardModifiers modifiers) { flags.push_back(modifiers); };

    panel->onKeyDown = nullptr;
    EXPECT_FALSE(accepted(QEvent::KeyPress, Qt::Key_Q)) << "no hook: the normal handling";
    panel->onKeyDown = [&](const QKeyEvent& event) { asked.push_back(event.key()); return false; };
    EXPECT_FALSE(accepted(QEvent::KeyPress, Qt::Key_Q)) << "a hook that declines";
    panel->onKeyDown = [&](const QKeyEvent& event) { asked.push_back(event.key()); return true; };
    EXPECT_TRUE(accepted(QEvent::KeyPress, Qt::Key_Q));
    EXPECT_EQ(asked, (std::vector<int> { Qt::Key_Q, Qt::Key_Q }));

    // A modifier goes to the flags hook, never to the key hook, and on to the normal handling.
    EXPECT_FALSE(accepted(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_FALSE(accepted(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_EQ(flags.size(), 2u);
    EXPECT_EQ(asked.size(), 2u);
}

TEST(ScreenshotHistoryPanel, AShotWhoseFileIsGoneShowsAsMissingAndIsReadOnce)
{
    LibraryFixture library(QStringLiteral("panel-missing"));
    auto lib = library.open();
    const QByteArray png = pngBytes(77, { 300, 200 });
    const ScreenshotItem item = *library.import(*lib, png).item;
    const QString path = library.folder + QLatin1Char('/') + item.file;
    // The picture and every cached thumbnail gone, as after clearing the cache and the folder.
    ASSERT_TRUE(QFile::remove(path));
    QDir(library.thumbnails).removeRecursively();

    HotKeys hotKeys;
    FakePasteDesktop desktop;
    ScreenshotLibrary& shots = *lib;
    // Decoded on the pool, as in the app.
    ScreenshotHistoryController controller(hotKeys, std::move(lib), panelHeld(desktop));
    controller.openPanel();
    const auto showFor = [&](int milliseconds, const std::function<bool()>& until = {}) {
        const QDeadlineTimer shown(milliseconds);
        while (!shown.hasExpired() && !(until && until())) {
            controller.panel()->grab(); // a paint, as the spinner's and the clock's would make
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    showFor(1500);
    EXPECT_TRUE(controller.isMissing(item));
    EXPECT_LE(shots.picturesRead(), 1) << "the missing file is not read again while it stays the same";
    EXPECT_FALSE(controller.thumbnail(item, ScreenshotHistoryController::ImageSize::large));

    // Once the file is back it is read again and shown.
    writeFile(path, png);
    showFor(5000, [&] { return controller.images().size() == 2; });
    EXPECT_FALSE(controller.isMissing(item));
    EXPECT_TRUE(controller.thumbnail(item, ScreenshotHistoryController::ImageSize::large));
    controller.closePanel(QStringLiteral("test"));
}
