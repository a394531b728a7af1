#include "app/IdleMemoryRelease.h"
#include "platform/IdleCaches.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace std::chrono_literals;

// The caches drawn for windows, Qt's pixmap cache among them, are emptied once no window shows: not while one does, and soon
// after the last one closed.
TEST(IdleMemoryRelease, EmptiesTheWindowsCachesOnceNoWindowShows)
{
    int emptied = 0;
    const IdleCaches::Registration cache([&] { ++emptied; });
    IdleMemoryRelease release(1h);
    QWidget window;
    QWidget other;
    window.show();
    other.show();
    other.hide();
    EXPECT_FALSE(release.releaseUnlessAWindowShows());
    EXPECT_EQ(emptied, 0);

    window.hide();
    QPixmap bevel(8, 8);
    bevel.fill(Qt::gray);
    QPixmapCache::insert(QStringLiteral("bevel"), bevel);
    EXPECT_TRUE(release.releaseUnlessAWindowShows());
    EXPECT_EQ(emptied, 1);
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("bevel"), &found));

    IdleMemoryRelease soon(10ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return emptied == 2; }, 5000)); // after the launch
    window.show();
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return emptied == 3; }, 5000)); // after the window
}
