// The history as the user meets it: the real executable on the display with openbox, another
// application in front and a text of the user's on the clipboard (xclip holds it); xdotool plays
// the keys, and the app's own history log file says what it did.
#include "AccessibilityHarness.h"
#include "history/ScreenshotLibrary.h"
#include "platform/FrontmostApplication.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "support/DesktopPeers.h"
#include "support/LibraryFixture.h"
#include "support/Xclip.h"
#include "support/Xdotool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

// A key pressed and let go on its own, the modifiers held (or not) as they are.
void tap(const QString& key) { xdotool({ QStringLiteral("keydown"), key, QStringLiteral("keyup"), key }); }

// The lines the history log file gains from now on.
class HistoryLogFile final {
public:
    HistoryLogFile() : m_path(Paths::stateFolder() + QStringLiteral("/Pixoranda-history.log")) { m_offset = QFile(m_path).size(); }

    // Waits until a new line holds `text`; the lines read so far stay readable with `lines`.
    bool waitFor(const QString& text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { read(); return m_lines.filter(text).size() > m_seen.value(text); }, timeoutMs)
            && (m_seen[text] = int(m_lines.filter(text).size()), true);
    }
    int count(const QString& text)
    {
        read();
        return int(m_lines.filter(text).size());
    }

private:
    void read()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= m_offset)
            return;
        file.seek(m_offset);
        const QByteArray added = file.readAll();
        const qsizetype end = added.lastIndexOf('\n');
        if (end < 0)
            return;
        m_offset += end + 1;
        for (const QByteArray& line : added.left(end).split('\n'))
            m_lines << QString::fromUtf8(line);
    }

    QString m_path;
    qint64 m_offset = 0;
    QStringList m_lines;
    QHash<QString, int> m_seen;
};

// Three shots in the history folder the app will open, oldest first; their PNG bytes.
std::vector<QByteArray> seedHistory()
{
    QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
    std::vector<QByteArray> shots;
    ScreenshotLibrary library(ScreenshotLibrary::defaultFolder(), ScreenshotRetention::untilCleared, [&] { return stamp; });
    for (int i = 0; i < 3; ++i) {
        stamp = stamp.addSecs(5);
        shots.push_back(pngBytes(700 + i, { 320, 200 }));
        library.queue().sync([&] {
            library.importData(shots.back(), QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                QStringLiteral("Screenshot %1.png").arg(i));
        });
    }
    library.waitUntilIdle();
    return shots;
}

QByteArray pastedLine(const QByteArray& png)
{
    return "ctrl+v " + QByteArray::number(png.size()) + ' ' + QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex();
}

// The other application: it prints every key and paste that reaches it.
class PasteTarget final {
public:
    PasteTarget()
    {
        m_process.start(QStringLiteral(PIXORANDA_PASTE_TARGET), { QStringLiteral("--stay") });
        m_ready = m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "ready"
            && QTest::qWaitFor([&] { return (m_window = frontmostApplication()) && m_window->pid == m_process.processId(); }, 10000);
    }
    ~PasteTarget()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool isReady() const { return m_ready; }
    const std::optional<FrontmostApplication>& window() const { return m_window; }
    // The next thing that reached it; empty when nothing came in time.
    QByteArray nextLine(int timeoutMs = 10000)
    {
        if (!QTest::qWaitFor([&] { return m_process.canReadLine(); }, timeoutMs))
            return {};
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
    bool m_ready = false;
    std::optional<FrontmostApplication> m_window;
};

class RunningApp final {
public:
    RunningApp()
    {
        // Both permissions allowed as well, or the finished tour comes back for Accessibility.
        test::startAccessibilityBus();
        test::setToolkitAccessibility(true);
        Preferences::shared().setBool(QStringLiteral("onboarding.completed"), true);
        Preferences::shared().sync();
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        m_process.waitForStarted();
    }
    ~RunningApp()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

}

TEST(ScreenshotHistoryAppX11, TheHotKeyPastesTheChosenShotIntoTheApplicationInFront)
{
    const WindowManagerProcess manager;
    ASSERT_TRUE(manager.isReady());
    const std::vector<QByteArray> shots = seedHistory();
    HistoryLogFile log;
    const ForeignCopy copied("the user's text");
    ASSERT_TRUE(waitUntil([] { return xclip({ QStringLiteral("-o") }) == "the user's text"; }, 3000));
    const RunningApp app;
    // The hot key is registered just before this line.
    ASSERT_TRUE(log.waitFor(QStringLiteral("Screenshot history started: 3 shot(s)"), 20000));
    PasteTarget target;
    ASSERT_TRUE(target.isReady());
    const QString opened = QStringLiteral("Panel opened (3 shot(s)), previous app: pixoranda-paste-target, key: true");

    // Held down, V twice (the second reaches the panel, which holds the keyboard), a Q, then let go.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super") });
    tap(QStringLiteral("v"));
    ASSERT_TRUE(log.waitFor(opened));
    EXPECT_EQ(frontmostApplication(), target.window()) << "the application in front stays active";
    tap(QStringLiteral("v"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Key V with Ctrl+Alt+Super [panel]")));
    tap(QStringLiteral("q"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Key Q with Ctrl+Alt+Super [panel]")));
    xdotool({ QStringLiteral("keyup"), QStringLiteral("super+alt+ctrl") });
    EXPECT_EQ(target.nextLine(), pastedLine(shots[1])) << "the second newest, and the Q never came";
    EXPECT_EQ(clipboardTargets().filter(QStringLiteral("image/png")).size(), 1) << "the text comes back only after a while";
    EXPECT_EQ(log.count(QStringLiteral("Panel closed: paste (Ctrl+Alt+Super released")), 1);
    ASSERT_TRUE(log.waitFor(QStringLiteral("Old clipboard restored (1 item(s))")));
    EXPECT_EQ(xclip({ QStringLiteral("-o") }), "the user's text");

    // A quick press pastes the newest, also when the modifiers come up before the V.
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+v") });
    EXPECT_EQ(target.nextLine(), pastedLine(shots[2]));
    EXPECT_EQ(log.count(QStringLiteral("Panel closed: paste (Ctrl+Alt+Super released")), 2);
    ASSERT_TRUE(log.waitFor(QStringLiteral("Old clipboard restored (1 item(s))")));

    // Escape closes the panel and pastes nothing: the next thing the target hears is a plain key.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super") });
    tap(QStringLiteral("v"));
    ASSERT_TRUE(log.waitFor(opened));
    tap(QStringLiteral("Escape"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Panel closed: Escape")));
    xdotool({ QStringLiteral("keyup"), QStringLiteral("super+alt+ctrl") });
    tap(QStringLiteral("z"));
    EXPECT_EQ(target.nextLine(), "key z");
    EXPECT_EQ(log.count(QStringLiteral("Ctrl+V sent to")), 2);
    EXPECT_EQ(xclip({ QStringLiteral("-o") }), "the user's text");
}
