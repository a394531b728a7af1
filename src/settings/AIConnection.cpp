#include "settings/AIConnection.h"

#include "mcp/MCPBridge.h"
#include "platform/FileManager.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace pixoranda {

void markAIConnected()
{
    Preferences& preferences = Preferences::shared();
    preferences.setDate(QStringLiteral("mcp.lastConnectedAt"), QDateTime::currentDateTimeUtc());
    preferences.setBool(QStringLiteral("mcp.userDisconnected"), false);
}

QString claudeExtensionsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Claude/Claude Extensions");
}

bool isClaudeExtensionInstalled()
{
    const QStringList entries = QDir(claudeExtensionsFolder())
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.contains(QStringLiteral("pixoranda"), Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QDateTime> lastAIConnectedAt()
{
    return Preferences::shared().dateValue(QStringLiteral("mcp.lastConnectedAt"));
}

bool isAIConnected()
{
    if (Preferences::shared().boolValue(QStringLiteral("mcp.userDisconnected"), false))
        return false;
    if (isClaudeExtensionInstalled())
        return true;
    return lastAIConnectedAt().has_value();
}


const QStringList& claudeDesktopIds()
{
    static const QStringList ids { QStringLiteral("claude-desktop.desktop"), QStringLiteral("claude.desktop"),
        QStringLiteral("Claude.desktop"), QStringLiteral("com.anthropic.claude.desktop"),
        QStringLiteral("com.anthropic.claudefordesktop.desktop") };
    return ids;
}

std::optional<DesktopApplication> findClaudeDesktop() { return DesktopApplication::find(claudeDesktopIds()); }

QString claudeDesktopConfigJSON()
{
    const nlohmann::json setup { { "mcpServers",
        { { "pixoranda",
            { { "command", QCoreApplication::applicationFilePath().toStdString() }, { "args", nlohmann::json::array({ "--mcp" }) } } } } } };
    try {
        return QString::fromStdString(setup.dump(2));
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

QString agentSocketPath() { return MCPBridge::socketURL(); }

std::expected<void, QString> installClaudeExtension(const AIAgentPeers& peers, const std::optional<DesktopApplication>& claude)
{
    if (!peers.buildClaudeExtension)
        return std::unexpected(QStringLiteral("this build has no extension builder"));
    const std::expected<QString, QString> bundle = peers.buildClaudeExtension();
    if (!bundle)
        return std::unexpected(bundle.error());
    if (claude) {
        if (!claude->launch({ *bundle }))
            return std::unexpected(QStringLiteral("Claude Desktop could not be started"));
        return {};
    }
    revealInFileManager(*bundle);
    return {};
}

}
