// The real application started on machines that are not tidy: folders it cannot write, locks and
// files left by kills, a preferences file with a huge line, no HOME. In every one it must run, take
// a capture with its hot key, and tell the user what does not work; a write of its preferences
// must never wait for a lock whose owner is gone, nor read and rewrite a huge file.
//
// Read-only and full folders are tmpfs mounts in this test's own mount namespace (we run as root,
// whom permission bits do not stop); the application started from here sees them too.
#include "AccessibilityHarness.h"
#include "app/AppDelegate.h"
#include "support/AppWindows.h"
#include "support/DesktopPeers.h"
#include "support/RunningPixoranda.h"
#include "support/TestEnvironment.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;

namespace {

bool isolateMounts()
{
    static const bool isolated = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return isolated;
}

// A tmpfs over a folder, made with the folder, unmounted when the world ends.
class Mount final {
public:
    Mount(const QString& path, const char* options)
        : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options) == 0;
    }
    ~Mount()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    bool makeReadOnly() { return ::mount("tmpfs", m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    // Writes into it until it holds no more.
    void fill()
    {
        QFile filler(QFile::decodeName(m_path) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray tourDone = "[General]\nonboarding.completed=true\n";

// The folders of one start: every XDG folder inside `root`, HOME too, unless a world changes them.
struct World {
    QString root;
    QString config() const { return root + QStringLiteral("/config/Pixoranda"); }
    QString data() const { return root + QStringLiteral("/data/Pixoranda"); }
    QString preferences() const { return config() + QStringLiteral("/Pixoranda.conf"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        return environment;
    }
};

QString windowNamed(qint64 pid, const QString& name)
{
    for (const QString& window : test::visibleWindows(pid))
        if (test::runForOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), window }) == name)
            return window;
    return {};
}

}

TEST(StartUpWorlds, TheAppRunsCapturesAndSaysWhatDoesNotWork)
{
    if (!isolateMounts())
        GTEST_SKIP() << "no mount namespace of our own (not root?)";
    ASSERT_TRUE(test::startAccessibilityBus());
    test::setToolkitAccessibility(true);
    const test::WindowManagerProcess manager;
    ASSERT_TRUE(manager.isReady());
    const QString account = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir);

    struct Case {
        const char* name;
        // Makes the world's folders; may change the application's environment.
        std::function<void(const World&, std::vector<std::unique_ptr<Mount>>&, QProcessEnvironment&)> make;
        QStringList told; // parts of the window's sentences; none: no window
        // The agent's socket the running app listens on; none: it is off.
        std::function<QString(const World&)> socket;
        // Checked once the user resized the editor, which stores its size.
        std::function<void(const World&)> afterWrite;
    };
    const auto plainConfig = [&](const World& world, auto&, QProcessEnvironment&) { writeFile(world.preferences(), tourDone); };
    const auto dataSocket = [](const World& world) { return world.data() + QStringLiteral("/mcp.sock"); };
    const auto storedSize = [](const World& world) {
        // The write did not wait for the lock's age (QSettings takes 30 s).
        EXPECT_TRUE(test::waitUntil([&] { return fileText(world.preferences()).contains("editorWindowSize"); }, 15000));
        // The new file is in place a moment before the app's writer lets go of its own lock.
        for (const char* left : { "/Pixoranda.conf.lock", "/Pixoranda.conf.lock.rmlock", "/Pixoranda.conf.XyQwAb" })
            EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(world.config() + QLatin1String(left)); }, 5000)) << left;
    };
    const auto killedLock = [&](const QByteArray& lock) {
        return [&, lock](const World& world, auto& mounts, QProcessEnvironment& environment) {
            plainConfig(world, mounts, environment);
            writeFile(world.preferences() + QStringLiteral(".lock"), lock);
            writeFile(world.preferences() + QStringLiteral(".lock.rmlock"), "1\nPixoranda\n");
            writeFile(world.config() + QStringLiteral("/Pixoranda.conf.XyQwAb"), "[General]\nhalf");
        };
    };
    const std::vector<Case> cases {
        { "the data folder is read-only",
            [&](const World& world, auto& mounts, QProcessEnvironment& environment) {
                plainConfig(world, mounts, environment);
                mounts.push_back(std::make_unique<Mount>(world.data(), "size=1m"));
                ASSERT_TRUE(mounts.back()->isMounted() && mounts.back()->makeReadOnly());
            },
            { "Read-only file system", "history", "AI agents" }, {}, {} },
        { "the data folder is on a full file system",
            [&](const World& world, auto& mounts, QProcessEnvironment& environment) {
                plainConfig(world, mounts, environment);
                mounts.push_back(std::make_unique<Mount>(world.data(), "size=64k"));
                ASSERT_TRUE(mounts.back()->isMounted());
                mounts.back()->fill();
            },
            { "No space left on device", "history", "AI agents" }, {}, {} },
        { "the config folder is read-only",
            [&](const World& world, auto& mounts, QProcessEnvironment&) {
                mounts.push_back(std::make_unique<Mount>(world.config(), "size=1m"));
                ASSERT_TRUE(mounts.back()->isMounted());
                writeFile(world.preferences(), tourDone);
                ASSERT_TRUE(mounts.back()->makeReadOnly());
            },
            { "Settings cannot be kept", "Pixoranda.conf", "Read-only file system" }, dataSocket, {} },
        { "an empty preferences lock left by a kill", killedLock({}), {}, dataSocket, storedSize },
        { "a half-written preferences lock left by a kill", killedLock("4"), {}, dataSocket, storedSize },
        { "a 50 MB line in the preferences",
            [&](const World& world, auto&, QProcessEnvironment&) {
                writeFile(world.preferences(), tourDone + "frameStyle=" + QByteArray(50 << 20, 'x') + "\n");
            },
            {}, dataSocket,
            [](const World& world) {
                EXPECT_TRUE(test::waitUntil([&] { return fileText(world.preferences()).contains("editorWindowSize"); }, 15000));
                EXPECT_LT(QFileInfo(world.preferences()).size(), 1 << 20) << "the line no setting holds is gone";
            } },
        { "HOME unset",
            [&](const World& world, auto& mounts, QProcessEnvironment& environment) {
                // The account's home, a scratch folder here: the real one is never touched.
                mounts.push_back(std::make_unique<Mount>(account, "size=64m"));
                ASSERT_TRUE(mounts.back()->isMounted());
                writeFile(account + QStringLiteral("/.config/Pixoranda/Pixoranda.conf"), tourDone);
                for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
                    environment.remove(QString::fromLatin1(variable));
                Q_UNUSED(world);
            },
            {}, [&](const World&) { return account + QStringLiteral("/.local/share/Pixoranda/mcp.sock"); }, {} },
    };

    // The window the user turns to, once the window manager has made it the active one.
    const auto activate = [](const QString& window) {
        test::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        (void)test::waitUntil([&] { return test::isActiveWindow(window); }, test::slowDeadlineMs);
    };
    // Each world on its own: one that fails does not hide how the next one goes.
    const auto run = [&](const Case& c, int n) {
        SCOPED_TRACE(c.name);
        const World world { test::temporaryHome() + QStringLiteral("/world-%1").arg(n) };
        ASSERT_EQ(::mkdir(QFile::encodeName(world.root).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(world.root + QStringLiteral("/runtime")).constData(), 0700), 0);
        std::vector<std::unique_ptr<Mount>> mounts;
        QProcessEnvironment environment = world.environment();
        const bool failedBefore = HasFatalFailure();
        c.make(world, mounts, environment);
        if (!failedBefore && HasFatalFailure())
            return;

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted(test::slowDeadlineMs));
        QTest::qWait(6000);
        ASSERT_EQ(app.state(), QProcess::Running) << QString::fromUtf8(app.readAllStandardError()).toStdString();
        if (c.socket) {
            EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(c.socket(world)); }, test::slowDeadlineMs))
                << "the agent's socket at " << c.socket(world).toStdString();
        }

        // The notice, with what is off and why; the user reads it and closes it.
        const QString noticeTitle = QString::fromLatin1(AppDelegate::noticeTitle);
        if (!c.told.isEmpty()) {
            QString notice;
            EXPECT_TRUE(test::waitUntil([&] { return !(notice = windowNamed(app.processId(), noticeTitle)).isEmpty(); }, test::slowDeadlineMs))
                << "a window tells the user";
            const QString errors = QString::fromUtf8(app.readAllStandardError());
            for (const QString& part : c.told)
                EXPECT_TRUE(errors.contains(part)) << part.toStdString() << " in: " << errors.toStdString();
            if (!notice.isEmpty()) {
                activate(notice);
                test::xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
                EXPECT_TRUE(test::waitUntil([&] { return windowNamed(app.processId(), noticeTitle).isEmpty(); }, test::slowDeadlineMs));
            }
        }

        // The capture hot key opens an editor (pressed again should a press come before the grabs).
        QString editor;
        for (int attempt = 0; attempt < 3 && editor.isEmpty(); ++attempt) {
            test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") });
            (void)test::waitUntil([&] { return !(editor = windowNamed(app.processId(), QStringLiteral("Full Screen"))).isEmpty(); }, 20000);
        }
        ASSERT_FALSE(editor.isEmpty()) << "an editor";

        // The user resizes it, which stores its size, and closes it. A resize asked of a window the
        // window manager is still taking in can be lost; the user then drags once more.
        activate(editor);
        bool resized = false;
        for (int attempt = 0; attempt < 3 && !resized; ++attempt) {
            test::xdotool({ QStringLiteral("windowsize"), editor, QStringLiteral("1300"), QStringLiteral("850") });
            resized = test::waitUntil([&] { return test::windowGeometry(editor).size() == QSize(1300, 850); }, 5000);
        }
        EXPECT_TRUE(resized) << "the editor took the size the user dragged it to";
        if (c.afterWrite)
            c.afterWrite(world);
        activate(editor);
        test::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        EXPECT_TRUE(test::waitUntil([&] { return windowNamed(app.processId(), QStringLiteral("Full Screen")).isEmpty(); }, test::slowDeadlineMs));
        QTest::qWait(500);
        EXPECT_TRUE(windowNamed(app.processId(), noticeTitle).isEmpty()) << "told once";
        EXPECT_EQ(app.state(), QProcess::Running);

        app.terminate();
        if (!app.waitForFinished(20000))
            app.kill();
        app.waitForFinished(5000);
    };
    for (size_t i = 0; i < cases.size(); ++i)
        run(cases[i], int(i) + 1);
}
