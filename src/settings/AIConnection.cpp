#include "settings/AIConnection.h"

#include "platform/Preferences.h"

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

}
