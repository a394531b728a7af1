#include "app/AppDelegate.h"
#include "app/IdleMemoryRelease.h"
#include "app/LaunchMode.h"
#include "app/QuitOrder.h"
#include "app/SingleInstance.h"
#include "platform/AtomicFile.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopDialogs.h"
#include "platform/DisplayCheck.h"
#include "platform/FreeMemory.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <QSocketNotifier>
#include <QThreadPool>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int idlePoolThreadMs = 5000;

// SIGINT and SIGTERM end the event loop through a socket pair, so that quitting runs on the GUI
// thread with every destructor, instead of inside the signal handler.
int signalSockets[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &byte, 1);
}

void quitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalSockets[1], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The files named on the command line, as absolute paths (a running copy that gets them has
// another working folder). Options, ours or unknown, are not files.
QStringList commandLineFiles()
{
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(u'-'))
            files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

}

int main(int argc, char** argv)
{
    using namespace pixoranda;
    // The command-line modes belong to short-lived helper processes: they never create an
    // application object, a window, a hot key or the socket bridge.
    const std::vector<std::string> arguments(argv, argv + argc);
    const LaunchMode mode = decideLaunchMode(arguments);
    if (mode.kind != LaunchMode::Kind::application)
        return runCommandLineMode(mode);
    if (const std::optional<std::string> message = missingXDisplayMessage(arguments)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }

    useOneAllocationArena();
    QApplication app(argc, argv);
    // Made right after the application object, so that its pools end before the display goes.
    BackgroundWork background;
    QApplication::setApplicationName(QStringLiteral("Pixoranda"));
    // A tray application: closing the last window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);
    // Qt's pool (large fills, saves, copies) keeps an idle thread for 30 s by default; a tray
    // application idles most of the day, so its threads go sooner and come back with the work.
    QThreadPool::globalInstance()->setExpiryTimeout(idlePoolThreadMs);

    const QStringList files = commandLineFiles();
    SingleInstance instance(Paths::dataFolder());
    instance.stopWaitingOn(signalSockets[1]);
    switch (mode.background ? instance.claimQuietly() : instance.claim(files)) {
    case SingleInstance::Role::forwarded:
    case SingleInstance::Role::stopped:
        return 0;
    case SingleInstance::Role::stillClosing:
        std::fprintf(stderr, "%s\n", qPrintable(instance.error()));
        // Started from a launcher, nothing but a window reaches the user; a background start has
        // nobody waiting for it. Shown from the event loop, which SIGINT and SIGTERM end.
        if (!mode.background) {
            QTimer::singleShot(0, &app, [&] {
                DesktopDialogs::shared().showAlert(instance.error(), {});
                app.quit();
            });
            app.exec();
        }
        return 1;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }
    // What a kill between writing a file aside and putting it in place left in our own folders;
    // only the running copy may sweep, since another one could be writing there.
    if (!instance.dataFolderProblem())
        AtomicFile::removeStaleTemporaries(Paths::dataFolder());
    AtomicFile::removeStaleTemporaries(Paths::cacheFolder());
    // Replaces anywhere on the cache's file system pass through it, not through the user's folders.
    AtomicFile::setStagingFolder(Paths::cacheFolder());
    Preferences::shared().sweepLeftovers();
    // Declared before the delegate, so that it ends after it: what its destructor stores still
    // reaches the file.
    const struct WritePreferencesAtExit {
        ~WritePreferencesAtExit() { Preferences::shared().sync(); }
    } writePreferencesAtExit;

    // The start: the lock above is held before any part that writes shared files starts, and the
    // launch sequence runs once the event loop does (AppDelegate::applicationDidFinishLaunching).
    // The quit: once the event loop has stopped, in the order quitInOrder writes down; the lock
    // goes last.
    AppDelegate delegate;
    const IdleMemoryRelease memoryRelease;
    delegate.startedInBackground = mode.background;
    if (const std::optional<QString>& problem = instance.dataFolderProblem())
        delegate.unusableDataFolder = AppDelegate::UnusableFolder { instance.dataFolder(), *problem, Paths::socketFolder().has_value() };
    instance.onRequest = [&delegate](const QStringList& forwarded) {
        if (forwarded.isEmpty())
            delegate.showSettings();
        else
            delegate.openFiles(forwarded);
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] { quitInOrder(instance, delegate); });
    QTimer::singleShot(0, &app, [&delegate, files] {
        delegate.applicationDidFinishLaunching();
        delegate.openFiles(files);
    });
    return app.exec();
}
