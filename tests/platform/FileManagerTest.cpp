/*
 * Checks that revealInFileManager asks the file manager on the session bus, and opens the parent
 * folder when none answers. OpenedUrls and the fake manager record what they are asked, while
 * waitFor runs the event loop until a record appears. The fallback has to be tried first, before
 * the fake takes the service name.
 */
#include "platform/FileManager.h"
#include "support/FakeFileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {


// Catches what would otherwise start the desktop's opener.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Gives up after five seconds without failing, so callers check the result themselves.
void waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}

TEST(FileManager, RevealAsksTheFileManagerElseOpensTheParentFolder)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    OpenedUrls opened;
    // The slot is called by its name, so renaming it means changing this string too.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

    // Nobody answers: the parent folder opens.
    revealInFileManager(QStringLiteral("/data/Pixoranda/History"));
    waitFor([&] { return !opened.urls.isEmpty(); });
    EXPECT_EQ(opened.urls, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/data/Pixoranda")) });

    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    test::FakeFileManager manager;
    // The object is registered before the name, so whoever sees the name finds the object there.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    revealInFileManager(QStringLiteral("/data/Pixoranda/History/"));
    waitFor([&] { return !manager.shown.isEmpty(); });
    // The slash at the end of the requested path is gone from the URL.
    EXPECT_EQ(manager.shown, QStringList { QStringLiteral("file:///data/Pixoranda/History") });
    // Still the one URL from before: the fallback didn't run as well.
    EXPECT_EQ(opened.urls.size(), 1);

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "FileManagerTest.moc"
