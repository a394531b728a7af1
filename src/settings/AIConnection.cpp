/*
 * Works out whether an assistant counts as connected, from two stored preferences and a folder
 * listing, and prepares what is needed to connect one. markAIConnected writes the preferences that
 * isAIConnected later reads. Nothing is cached, so each question looks at the preferences or the
 * disk again.
 */
#include "settings/AIConnection.h"

#include "mcp/MCPBridge.h"
#include "mcp/MCPExtension.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace pixoranda {

void markAIConnected()
{
    Preferences& preferences = Preferences::shared();
    preferences.setDate(QStringLiteral("mcp.lastConnectedAt"), QDateTime::currentDateTimeUtc());
    // isAIConnected tests this flag first, so leaving it set would hide the new connection.
    preferences.setBool(QStringLiteral("mcp.userDisconnected"), false);
}

QString claudeExtensionsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Claude/Claude Extensions");
}

bool isClaudeExtensionInstalled()
{
    // Hidden and system entries are listed as well, so a name starting with a dot also counts.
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
    // The user's choice outranks an extension still present on disk; a flag never stored reads as
    // false.
    if (Preferences::shared().boolValue(QStringLiteral("mcp.userDisconnected"), false))
        return false;
    if (isClaudeExtensionInstalled())
        return true;
    return lastAIConnectedAt().has_value();
}


QString claudeDesktopConfigJSON()
{
    const nlohmann::json setup { { "mcpServers",
        { { "pixoranda",
            { { "command", QCoreApplication::applicationFilePath().toStdString() }, { "args", nlohmann::json::array({ "--mcp" }) } } } } } };
    // dump throws when a string is not valid UTF-8.
    try {
        return QString::fromStdString(setup.dump(2));
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

QString agentSocketPath() { return MCPBridge::socketURL(); }

std::expected<void, QString> installClaudeExtension(const AIAgentPeers& peers, const std::optional<DesktopApplication>& claude)
{
    // Calling an empty std::function would throw, so its absence becomes an ordinary error.
    if (!peers.buildClaudeExtension)
        return std::unexpected(QStringLiteral("this build has no extension builder"));
    const std::expected<QString, QString> bundle = peers.buildClaudeExtension();
    if (!bundle)
        return std::unexpected(bundle.error());
    return handClaudeExtension(*bundle, claude);
}

}
