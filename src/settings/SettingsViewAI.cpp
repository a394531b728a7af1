/*
 * Connects the settings view to the Claude desktop application: install the extension, check the
 * connection, disconnect, copy the setup text. Each action writes its outcome to m_state and emits
 * stateChanged, and aiStatusLine turns that same state into a dot colour and a caption. A check
 * runs from startConnectionCheck through the self-test's callback into finishConnectionCheck,
 * which ends it. Functions set in m_peers.ai replace the built-in ones.
 */
#include "platform/Preferences.h"
#include "mcp/MCPExtension.h"
#include "settings/AIConnection.h"
#include "settings/BrandColors.h"
#include "settings/SettingsView.h"
#include "settings/SocketProbe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace pixoranda {

namespace {

const QColor grey(199, 199, 204);
const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);

// The detail of the first check whose "ok" is the Boolean false; records without one are skipped.
std::optional<nlohmann::json> firstFailingCheck(const nlohmann::json& report)
{
    // A report of another shape gives no failing check, so the caller keeps its general message.
    if (!report.is_object())
        return std::nullopt;
    const auto checks = report.find("checks");
    if (checks == report.end() || !checks->is_array())
        return std::nullopt;
    for (const nlohmann::json& check : *checks) {
        if (!check.is_object())
            continue;
        const auto ok = check.find("ok");
        // The type is tested first because get<bool>() throws on anything but a Boolean. Of {"ok":
        // true}, {"ok": "no"} and {"ok": false}, the third is returned.
        if (ok != check.end() && ok->is_boolean() && !ok->get<bool>())
            return check;
    }
    return std::nullopt;
}

}

std::optional<DesktopApplication> SettingsView::claudeDesktop() const
{
    // A separate flag is needed because an empty m_claude is also a valid answer; without it a
    // missing application would be searched for again on each call.
    if (!m_claudeLookedUp) {
        m_claude = m_peers.ai.findClaudeDesktop ? m_peers.ai.findClaudeDesktop() : findClaudeDesktop();
        m_claudeLookedUp = true;
    }
    return m_claude;
}

SettingsView::StatusLine SettingsView::aiStatusLine() const
{
    // Off and waiting return before the check fields are read, so a check's progress or result
    // shows only while the state is on.
    switch (m_state.ai) {
    case AI::off:
        return { grey, isClaudeDesktopInstalled() ? QStringLiteral("Not connected") : QStringLiteral("Claude Desktop isn’t installed") };
    case AI::waiting:
        return { brandYellow(), QStringLiteral("Click Install in Claude’s dialog…") };
    case AI::on:
        break;
    }
    if (m_state.checking)
        return { brandYellow(), QStringLiteral("Checking the connection…") };
    switch (m_state.checkResult.kind) {
    case CheckResult::Kind::ok:
        return { green, QStringLiteral("Connected · checked ") + QLocale().toString(m_state.checkResult.date.time(), QLocale::ShortFormat) };
    case CheckResult::Kind::problem:
        return { orange, m_state.checkResult.message };
    case CheckResult::Kind::none:
        break;
    }
    return { green, QStringLiteral("Connected") };
}

void SettingsView::connectClaude()
{
    const std::expected<void, QString> installed = m_peers.ai.installClaudeExtension
        ? m_peers.ai.installClaudeExtension()
        : installClaudeExtension(m_peers.ai, claudeDesktop());
    // A failed build changes only the message; the connection state stays as it was.
    if (!installed) {
        m_state.aiMessage = QStringLiteral("Couldn’t build the extension: ") + installed.error();
        emit stateChanged();
        return;
    }
    m_state.ai = AI::waiting;
    m_state.aiMessage = QStringLiteral("Claude may say the extension is unverified. That’s expected until Pixoranda is signed for public release.");
    // Drops the result of an earlier connection, so the status line does not show it once the
    // state turns on.
    m_state.checkResult = {};
    emit stateChanged();
}

void SettingsView::startConnectionCheck()
{
    if (m_state.checking)
        return;
    // Set before the self-test starts, because the completion may run at once, as it does in the
    // else branch below; set afterwards, the flag would stay true and block later checks.
    m_state.checking = true;
    emit stateChanged();
    // The self-test can outlast the view; the guarded pointer is then null and the answer is
    // dropped.
    const QPointer<SettingsView> self(this);
    const AIAgentPeers::SelfTestCompletion finish = [self](bool ready, const nlohmann::json& report) {
        if (self)
            self->finishConnectionCheck(ready, report);
    };
    if (m_peers.ai.selfTest)
        m_peers.ai.selfTest(finish);
    else
        finish(false, nlohmann::json::object()); // no self-test in this build: the probe still runs
}

void SettingsView::finishConnectionCheck(bool ready, const nlohmann::json& report)
{
    const QString socket = m_peers.ai.socketPath ? m_peers.ai.socketPath() : agentSocketPath();
    CheckResult result;
    // The order decides which problem is named: socket first, then extension, then self-test. Even
    // with `ready` true, a silent socket is reported as a problem.
    if (!isSocketListening(socket)) {
        result = { CheckResult::Kind::problem, {}, QStringLiteral("Pixoranda isn’t listening for Claude. Quit and reopen Pixoranda.") };
    } else if (!isClaudeExtensionInstalled()) {
        result = { CheckResult::Kind::problem, {}, QStringLiteral("The Pixoranda extension isn’t in Claude. Click Disconnect, then Connect.") };
    } else if (ready) {
        result = { CheckResult::Kind::ok, now(), {} };
    } else {
        QString message = QStringLiteral("Something isn’t working. See Permissions.");
        if (const auto failing = firstFailingCheck(report)) {
            const auto detail = failing->find("detail");
            if (detail != failing->end() && detail->is_string())
                message = QString::fromStdString(detail->get<std::string>());
        }
        result = { CheckResult::Kind::problem, {}, message };
    }
    // Result and flag change together before the one signal, so a listener never sees a finished
    // check beside the previous result.
    m_state.checkResult = result;
    m_state.checking = false;
    emit stateChanged();
}

void SettingsView::askToDisconnect()
{
    m_state.confirmDisconnect = true;
    emit stateChanged();
    // A second request while the alert is open keeps that alert.
    if (m_disconnectAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Disconnect Claude?"),
        QStringLiteral("To finish, remove Pixoranda in Claude › Settings › Extensions. Claude then can’t capture or edit screenshots until you connect again."),
        QMessageBox::NoButton, this);
    QPushButton* open = alert->addButton(QStringLiteral("Open Claude"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(open);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_disconnectAlert = alert;
    connect(alert, &QMessageBox::buttonClicked, this, [this, open](QAbstractButton* button) {
        // Cleared first, so the destroyed handler does not treat this click as a cancel and signal
        // again. disconnectClaude emits by itself, hence the emit only in the other branch.
        m_state.confirmDisconnect = false;
        if (button == open)
            disconnectClaude();
        else
            emit stateChanged();
    });
    connect(alert, &QObject::destroyed, this, [this] {
        m_disconnectAlert = nullptr;
        if (m_state.confirmDisconnect) { // closed without a button: as Cancel
            m_state.confirmDisconnect = false;
            emit stateChanged();
        }
    });
    // open() returns at once; the answer arrives through the two handlers above.
    alert->open();
}

void SettingsView::disconnectClaude()
{
    Preferences& preferences = Preferences::shared();
    // The preferences are written before the signal, so a listener that reads them finds the new
    // values.
    preferences.setBool(QStringLiteral("mcp.userDisconnected"), true);
    preferences.remove(QStringLiteral("mcp.lastConnectedAt"));
    m_state.ai = AI::off;
    m_state.checkResult = {};
    emit stateChanged();
    if (const auto claude = claudeDesktop())
        claude->launch();
}

void SettingsView::copySetup()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_peers.ai.setupText ? m_peers.ai.setupText() : claudeDesktopConfigJSON());
    // Repeated copies refresh the clipboard but signal only when the flag first turns true.
    if (!m_state.copiedSetup) {
        m_state.copiedSetup = true;
        emit stateChanged();
    }
}

}
