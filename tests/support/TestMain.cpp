#include "support/TestEnvironment.h"
#include "support/HomeProcesses.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda::test {
extern QString homeFolder;
}

namespace {

bool onlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

}

int main(int argc, char** argv)
{
    // Listing the tests must work without a display, and makes no home: ctest lists them before it
    // starts any. Asked before Google Test takes its flags out of the arguments.
    const bool listing = onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    // Removed last of all, as the process exits: what the tests started, and what this process
    // tears down on its way out (function statics, the handlers of helpers registered later), may
    // write into it until then.
    // A child a test forks that calls exit() leaves both alone.
    static QTemporaryDir* home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/pixoranda-test-XXXXXX"));
    static const pid_t owner = ::getpid();
    std::atexit([] {
        if (::getpid() != owner)
            return;
        pixoranda::test::endProcessesWithHome(home->path());
        delete home;
    });
    const QByteArray root = home->path().toLocal8Bit();
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QByteArray folder = root + '/' + QByteArray(variable).mid(4).toLower();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        setenv(variable, folder.constData(), 1);
    }
    // The session's runtime folder too, as a desktop gives one: without it the application and its
    // relay would meet in the one folder of the user in /tmp, shared by every test running at once
    // and left behind by them.
    const QByteArray runtime = root + "/runtime";
    ::mkdir(runtime.constData(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("HOME", root.constData(), 1);
    pixoranda::test::homeFolder = home->path();

    QApplication app(argc, argv);
    // Symbols come from our own drawings, never from whatever icon theme the machine has.
    QIcon::setThemeSearchPaths({});
    return RUN_ALL_TESTS();
}
