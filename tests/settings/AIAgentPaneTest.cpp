/*
 * Tests the AI pane of the settings view, from connecting and checking to disconnecting, along
 * with the socket probe and the launch of the client. AIFixture builds a SettingsView whose
 * outside effects (clock, self-test, installer, client lookup, socket path) are lambdas reading
 * the fixture's fields, so a test changes a field and then acts on the view. The self-test's
 * completion is held back until the test calls it, which makes the state during a check
 * observable. Preferences, the extensions folder and the notifications are shared by the whole
 * process, so each fixture clears the stored connection state before it builds its view.
 */
#include "platform/AppNotifications.h"
#include "platform/Preferences.h"
#include "settings/AIAgentPane.h"
#include "mcp/MCPExtension.h"
#include "settings/AIConnection.h"
#include "settings/PaintedButton.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsView.h"
#include "settings/SocketProbe.h"
#include "settings/StatusDot.h"
#include "support/FakePermissionProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pixoranda;
using nlohmann::json;

namespace {

// The fixture's clock returns this fixed time, so a check's date and the "checked 15:41" text can
// be compared exactly.
const QDateTime checkTime(QDate(2026, 12, 19), QTime(15, 41), Qt::LocalTime);

// A Unix-domain socket bound at a path, listening or not.
class SocketFile final {
public:
    // Binds the path at once; the caller asks isBound() for the outcome, since a constructor
    // returns none. Nothing here accepts connections: a client's connect() succeeds as soon as the
    // kernel queues it, and the queue's backlog of 8 limits how often one listener can be probed.
    SocketFile(const QString& path, bool listening)
    {
        const QByteArray native = QFile::encodeName(path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The + 1 copies the terminating NUL too. The path may therefore be at most 107 bytes long
        // to fit the 108 bytes of sun_path.
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()) + 1);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), socklen_t(sizeof address)) == 0
            && (!listening || ::listen(m_fd, 8) == 0);
        // Closing a bound socket leaves its file on disk, where a connect() is then refused.
        // m_bound keeps its value, so isBound() still tells whether the file was made.
        if (!listening) { // a file left by a bridge that has gone
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closes the listener but doesn't remove its file. A later bind() to the same path fails until
    // someone deletes it; the tests' temporary folders take the remaining files with them.
    ~SocketFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isBound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// A folder whose path is exactly `length` bytes long, made from nested parts.
QString pathOfLength(const QString& base, int length)
{
    // Adds components of up to 40 characters. From 19 bytes to 103 the path grows to 60, 101 and
    // 103. The folders at 60 and 101 are created, but the last component isn't, because bind()
    // must create the socket file there itself.
    QString path = base;
    while (path.size() + 1 < length) {
        const int part = std::min(40, length - int(path.size()) - 1);
        path += QLatin1Char('/') + QString(part, QLatin1Char('d'));
        if (path.size() < length)
            QDir().mkpath(path);
    }
    return path;
}

// The peers' lambdas capture this, so a fixture has to stay where it was constructed.
struct AIFixture {
    QTemporaryDir folder;
    QString socket;
    std::vector<QString> installs;
    // While set, the installer fails with this text and records nothing in installs.
    std::optional<QString> installError;
    // Holds the completion of a started check until a test calls it with a flag and a report.
    AIAgentPeers::SelfTestCompletion pendingSelfTest;
    // What the client lookup returns. After a change, reopenPane() is needed before the pane
    // reflects it.
    std::optional<DesktopApplication> claude = DesktopApplication { QStringLiteral("claude-desktop.desktop"), {}, QStringLiteral("Claude") };
    // Declared last so that it is destroyed first, while the fields its lambdas read still exist.
    std::unique_ptr<SettingsView> view;

    AIFixture()
    {
        // These keys and the extensions folder outlive a single test. They are cleared before the
        // view is built, so that it starts out unconnected.
        Preferences::shared().remove(QStringLiteral("mcp.lastConnectedAt"));
        Preferences::shared().remove(QStringLiteral("mcp.userDisconnected"));
        QDir(claudeExtensionsFolder()).removeRecursively();
        socket = QDir(folder.path()).filePath(QStringLiteral("mcp.sock"));
        SettingsPeers peers;
        peers.now = [] { return checkTime; };
        peers.ai.selfTest = [this](AIAgentPeers::SelfTestCompletion done) { pendingSelfTest = std::move(done); };
        peers.ai.installClaudeExtension = [this]() -> std::expected<void, QString> {
            if (installError)
                return std::unexpected(*installError);
            installs.push_back(QStringLiteral("installed"));
            return {};
        };
        peers.ai.findClaudeDesktop = [this] { return claude; };
        peers.ai.socketPath = [this] { return socket; };
        view = std::make_unique<SettingsView>(std::function<void()> {},
            std::make_unique<test::FakePermissionProbe>(std::make_shared<test::FakePermissionProbe::Shared>()), PermissionActions {}, std::move(peers));
    }

    void installExtension(const QString& name = QStringLiteral("PIXORANDA-x"))
    {
        QDir().mkpath(claudeExtensionsFolder() + QLatin1Char('/') + name);
    }
    // Runs a check whose self-test answers with the flag and report.
    SettingsView::CheckResult check(bool ready, const json& report)
    {
        // The self-test has to be requested during this call, as the completion is used right
        // after it, without running the event loop. The checks here are EXPECT rather than ASSERT
        // because ASSERT can't be used in a function that returns a value.
        view->startConnectionCheck();
        EXPECT_TRUE(view->state().checking);
        EXPECT_TRUE(pendingSelfTest);
        // The exchange empties the field before the call, so the next check can't pass by finding
        // an old completion.
        std::exchange(pendingSelfTest, {})(ready, report);
        EXPECT_FALSE(view->state().checking);
        return view->state().checkResult;
    }
    // The pane's button of that name; a replaced one lingers hidden until its deferred delete.
    QAbstractButton* button(const char* name) const
    {
        // isHidden() is true only for a widget that was hidden explicitly. isVisible() would be
        // false for the live button as well, since the view isn't shown on screen.
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            if (!button->isHidden())
                return button;
        return nullptr;
    }
    // Builds the AI pane again, which looks the assistant up again.
    void reopenPane()
    {
        view->setPane(SettingsView::Pane::permissions);
        view->setPane(SettingsView::Pane::ai);
    }
};

// The report's own "ready" stays false even where a case passes true as the flag, which proves
// that the flag decides. The records are objects or plain values, so the library makes the list a
// JSON array and not an object.
json checks(std::initializer_list<json> records) { return json { { "ready", false }, { "checks", records } }; }

}

TEST(AIAgentPane, StatusLinePerState)
{
    // The dot's colours: grey for no connection, yellow while something is pending, green for
    // connected and orange for a problem.
    const QColor grey(199, 199, 204), green(52, 199, 89), orange(255, 149, 0), yellow(255, 200, 61);
    {
        // The block ends this fixture before the next one is made, since both work on the same
        // preferences and extensions folder.
        AIFixture fixture;
        EXPECT_EQ(fixture.view->aiStatusLine(), (SettingsView::StatusLine { grey, QStringLiteral("Not connected") }));
        fixture.view->connectClaude();
        EXPECT_EQ(fixture.view->aiStatusLine(), (SettingsView::StatusLine { yellow, QStringLiteral("Click Install in Claude’s dialog…") }));
        AppNotifications::shared().postAIConnected();
        EXPECT_EQ(fixture.view->aiStatusLine(), (SettingsView::StatusLine { green, QStringLiteral("Connected") }));
        fixture.view->startConnectionCheck();
        EXPECT_EQ(fixture.view->aiStatusLine(), (SettingsView::StatusLine { yellow, QStringLiteral("Checking the connection…") }));
        // The self-test reports success, yet the missing socket file turns the line orange: a
        // passing self-test alone isn't enough.
        std::exchange(fixture.pendingSelfTest, {})(true, json::object()); // no socket
        EXPECT_EQ(fixture.view->aiStatusLine(),
            (SettingsView::StatusLine { orange, QStringLiteral("Pixoranda isn’t listening for Claude. Quit and reopen Pixoranda.") }));
        // With a listener at the path and an extension in the folder, the same successful answer
        // now counts.
        SocketFile listening(fixture.socket, true);
        fixture.installExtension();
        fixture.check(true, json::object());
        EXPECT_EQ(fixture.view->aiStatusLine(),
            (SettingsView::StatusLine { green, QStringLiteral("Connected · checked ") + QLocale().toString(QTime(15, 41), QLocale::ShortFormat) }));
    }
    // A new fixture clears the stored connection, so the missing client is what the line reports.
    AIFixture absent;
    absent.claude.reset();
    absent.reopenPane();
    SettingsView& view = *absent.view;
    EXPECT_EQ(view.aiStatusLine(), (SettingsView::StatusLine { grey, QStringLiteral("Claude Desktop isn’t installed") }));
}

// Fixes the order of the decisions: first the socket, then the extension, then the self-test's
// flag, and only for a failed flag the report. Each step of the test removes one obstacle so that
// the next one shows.
TEST(AIAgentPane, CheckConnectionDecisions)
{
    AIFixture fixture;
    AppNotifications::shared().postAIConnected();
    const QString notListening = QStringLiteral("Pixoranda isn’t listening for Claude. Quit and reopen Pixoranda.");
    const QString noExtension = QStringLiteral("The Pixoranda extension isn’t in Claude. Click Disconnect, then Connect.");
    const QString generic = QStringLiteral("Something isn’t working. See Permissions.");
    using Kind = SettingsView::CheckResult::Kind;

    // No socket file, then a stale one: not listening, whatever the self-test says.
    EXPECT_EQ(fixture.check(true, json::object()).message, notListening);
    {
        SocketFile stale(fixture.socket, false);
        ASSERT_TRUE(stale.isBound());
        EXPECT_EQ(fixture.check(true, json::object()).message, notListening);
        // The stale file has to go first, or the listener below couldn't bind the same path.
        QFile::remove(fixture.socket);
    }
    SocketFile listening(fixture.socket, true);
    ASSERT_TRUE(listening.isBound());
    EXPECT_EQ(fixture.check(true, json::object()).message, noExtension);
    fixture.installExtension();

    struct Case {
        const char* name;
        bool ready;
        json report;
        Kind kind;
        QString message;
    };
    // The first case succeeds although its report holds a failed check. In the second, the message
    // comes from b, the first record whose ok is false: a passed and c comes later. The others
    // contain no record with both a Boolean false and a string detail, so they fall back to the
    // generic text.
    const Case cases[] = {
        { "ready", true, checks({ { { "check", "screen" }, { "ok", false }, { "detail", "ignored" } } }), Kind::ok, {} },
        { "a failing detail", false,
            checks({ { { "check", "a" }, { "ok", true }, { "detail", "fine" } }, { { "check", "b" }, { "ok", false }, { "detail", "Allow Screen Recording." } },
                { { "check", "c" }, { "ok", false }, { "detail", "later" } } }),
            Kind::problem, QStringLiteral("Allow Screen Recording.") },
        { "not ready, all ok", false, checks({ { { "ok", true }, { "detail", "fine" } } }), Kind::problem, generic },
        { "checks of another type", false, json { { "checks", "broken" } }, Kind::problem, generic },
        { "records without a Boolean ok", false, checks({ 7, { { "ok", "false" }, { "detail", "no" } }, { { "detail", "no" } } }), Kind::problem, generic },
        { "a failing check without a string detail", false, checks({ { { "ok", false }, { "detail", 3 } } }), Kind::problem, generic },
        { "a report that is not an object", false, json::array(), Kind::problem, generic },
    };
    for (const Case& c : cases) {
        const SettingsView::CheckResult result = fixture.check(c.ready, c.report);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        // The date is compared for successes only; it must come from the injected clock.
        if (c.kind == Kind::ok) {
            EXPECT_EQ(result.date, checkTime) << c.name;
        }
    }
}

TEST(AIAgentPane, TheProbeNeverCutsAPath)
{
    // A template directly under /tmp keeps the base at 17 bytes, whatever the system's temporary
    // folder is, which leaves room to build the exact lengths below.
    QTemporaryDir base(QStringLiteral("/tmp/probe-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    // A listener at the 103-byte prefix of a longer path must not answer for it.
    const QString prefix = pathOfLength(base.path() + QStringLiteral("/a"), 103);
    // pathOfLength counts characters, while the socket address is limited in bytes, so the encoded
    // length is checked.
    ASSERT_EQ(QFile::encodeName(prefix).size(), 103);
    SocketFile shortListener(prefix, true);
    ASSERT_TRUE(shortListener.isBound());
    EXPECT_TRUE(isSocketListening(prefix));
    // This path has 103 + 13 = 116 bytes, too long for an address. Nothing exists there, so a true
    // answer could only come from cutting it back to the listener's path.
    EXPECT_FALSE(isSocketListening(prefix + QStringLiteral("xyzw/mcp.sock")));

    // A path of 107 bytes, the most an address holds, is asked whole.
    const QString longest = pathOfLength(base.path() + QStringLiteral("/b"), 107);
    ASSERT_EQ(QFile::encodeName(longest).size(), 107);
    SocketFile longListener(longest, true);
    ASSERT_TRUE(longListener.isBound());
    EXPECT_TRUE(isSocketListening(longest));
    EXPECT_FALSE(isSocketListening(QString()));
}

// A failed install leaves the pane off with the reason shown; a second click without the error
// moves it to waiting. Since only a successful install is recorded, one entry in installs proves
// that the retry worked and ran once.
TEST(AIAgentPane, ConnectSucceedsOrShowsWhyNot)
{
    AIFixture fixture;
    EXPECT_FALSE(qobject_cast<PaintedButton*>(fixture.button("connect"))->hasSpinner());
    fixture.installError = QStringLiteral("No space left on device");
    fixture.button("connect")->click();
    EXPECT_EQ(fixture.view->state().ai, SettingsView::AI::off);
    EXPECT_EQ(fixture.view->state().aiMessage, QStringLiteral("Couldn’t build the extension: No space left on device"));

    fixture.installError.reset();
    fixture.button("connect")->click();
    // Runs the queued events before the button is looked up. It is looked up by name each time
    // because the pane may have replaced it.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.view->state().ai, SettingsView::AI::waiting);
    EXPECT_EQ(fixture.view->state().aiMessage,
        QStringLiteral("Claude may say the extension is unverified. That’s expected until Pixoranda is signed for public release."));
    EXPECT_EQ(fixture.installs.size(), 1u);
    ASSERT_NE(fixture.button("connect"), nullptr);
    EXPECT_FALSE(fixture.button("connect")->isEnabled());
    EXPECT_EQ(fixture.button("connect")->text(), QStringLiteral("Connecting…"));
    const auto* connecting = qobject_cast<PaintedButton*>(fixture.button("connect"));
    ASSERT_NE(connecting, nullptr);
    EXPECT_TRUE(connecting->hasSpinner());
    // The spinner makes room for itself beside the label.
    EXPECT_GT(connecting->sizeHint().width(), SettingsButtonStyle(QStringLiteral("Connecting…"), true).sizeHint().width());
}

TEST(AIAgentPane, ConnectIsDisabledWithoutTheClient)
{
    AIFixture fixture;
    // The order matters: the constructor already built the pane with a client present, so it must
    // be rebuilt after the reset.
    fixture.claude.reset();
    fixture.reopenPane();
    EXPECT_FALSE(fixture.button("connect")->isEnabled());
}

TEST(AIAgentPane, DisconnectAsksAndOpenClaudeDisconnectsEvenWithoutTheClient)
{
    // Each round gets its own fixture, because confirming changes the stored state that the
    // cancelled round must leave alone.
    for (const bool confirm : { false, true }) {
        AIFixture fixture;
        fixture.claude.reset();
        fixture.reopenPane();
        // This stores the connection in the preferences; the notification on the next line tells
        // the view. Both are needed, as the test later checks the view's state and the stored
        // keys.
        markAIConnected();
        AppNotifications::shared().postAIConnected();
        QCoreApplication::processEvents();
        QAbstractButton* disconnect = fixture.button("disconnect");
        ASSERT_NE(disconnect, nullptr);
        // The click returns while the alert is still open, so the test can read its text and press
        // one of its buttons by label.
        disconnect->click();
        EXPECT_TRUE(fixture.view->state().confirmDisconnect);
        QMessageBox* alert = fixture.view->disconnectAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("To finish, remove Pixoranda in Claude › Settings › Extensions. Claude then can’t capture or edit screenshots until you connect again."));
        const QString choice = confirm ? QStringLiteral("Open Claude") : QStringLiteral("Cancel");
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == choice)
                button->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(fixture.view->state().confirmDisconnect);
        EXPECT_EQ(fixture.view->state().ai, confirm ? SettingsView::AI::off : SettingsView::AI::on) << choice.toStdString();
        // Cancelling keeps the time of the last connection and leaves the disconnect flag unset,
        // which reads as the default false. Confirming removes the time and sets the flag.
        EXPECT_EQ(Preferences::shared().contains(QStringLiteral("mcp.lastConnectedAt")), !confirm);
        EXPECT_EQ(Preferences::shared().boolValue(QStringLiteral("mcp.userDisconnected"), false), confirm);
        if (confirm) {
            fixture.claude = DesktopApplication { QStringLiteral("claude-desktop.desktop"), {}, QStringLiteral("Claude") };
            EXPECT_EQ(fixture.view->state().checkResult, SettingsView::CheckResult {});
        }
    }
}

// Installs a desktop entry whose program is a shell script that records its arguments, then starts
// it once with a bundle and once without. The recorded lines show what the client would have
// received.
TEST(AIAgentPane, TheClientsDesktopEntryIsLaunchedWithTheBundleOrNothing)
{
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    const QString record = QDir(test::temporaryHome()).filePath(QStringLiteral("claude-arguments.txt"));
    const QString script = QDir(test::temporaryHome()).filePath(QStringLiteral("claude-desktop.sh"));
    ASSERT_TRUE(QDir().mkpath(applications));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so a line holds the argument count and then
        // the arguments, each followed by a bar: "0|" for none, "1|path|" for one.
        file.write("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + QFile::encodeName(record) + "'\necho >> '" + QFile::encodeName(record) + "'\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(QDir(applications).filePath(QStringLiteral("claude-desktop.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Claude\nIcon=claude-desktop\nExec=" + QFile::encodeName(script) + " %F\n");
    }
    // Polls for up to five seconds, since a new entry may not be found at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return findClaudeDesktop().has_value(); }, 5000));
    EXPECT_EQ(findClaudeDesktop()->iconName, QStringLiteral("claude-desktop"));

    // The space in the name is deliberate: if the path were split, the script would record a count
    // of 2. The file itself isn't created, as the script only notes the path.
    const QString bundle = QDir(test::temporaryHome()).filePath(QStringLiteral("Pixoranda bundle.mcpb"));
    AIAgentPeers peers;
    peers.buildClaudeExtension = [&]() -> std::expected<QString, QString> { return bundle; };
    ASSERT_TRUE(installClaudeExtension(peers, findClaudeDesktop()).has_value());
    ASSERT_TRUE(findClaudeDesktop()->launch());
    // Reads the record afresh on each call and gives an empty list while the file doesn't exist
    // yet, so it can be polled.
    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 2; }, 5000));
    QStringList seen = lines();
    seen.sort(); // the two starts may finish in either order
    EXPECT_EQ(seen, (QStringList { QStringLiteral("0|"), QStringLiteral("1|") + bundle + QStringLiteral("|") }))
        << seen.join(QStringLiteral(" ; ")).toStdString();

    EXPECT_FALSE(installClaudeExtension({}, findClaudeDesktop()).has_value()); // no builder given
}

TEST(AIAgentPane, TheSetupNamesThisExecutable)
{
    const json setup = json::parse(claudeDesktopConfigJSON().toStdString());
    // Comparing parsed values leaves spacing and key order out of it. The command is the running
    // program's own path, here that of the test binary.
    EXPECT_EQ(setup, (json { { "mcpServers", { { "pixoranda", { { "command", QCoreApplication::applicationFilePath().toStdString() }, { "args", { "--mcp" } } } } } } }));
}
