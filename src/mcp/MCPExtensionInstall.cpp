/*
 * Finds the desktop assistant's installed entry and passes it a freshly built bundle.
 * installClaudeExtension chains the steps: build into the cache folder, look up the entry, hand
 * over; a failed build ends it before the lookup.
 */
#include "mcp/MCPExtension.h"

#include "platform/FileManager.h"
#include "platform/Paths.h"

namespace pixoranda {

const QStringList& claudeDesktopIds()
{
    // The order matters to whoever searches: put a preferred id earlier.
    static const QStringList ids { QStringLiteral("com.anthropic.claudefordesktop.desktop"), QStringLiteral("claude-desktop.desktop"),
        QStringLiteral("claude.desktop"), QStringLiteral("Claude.desktop"), QStringLiteral("com.anthropic.claude.desktop") };
    return ids;
}

std::optional<DesktopApplication> findClaudeDesktop() { return DesktopApplication::find(claudeDesktopIds()); }

bool isClaudeDesktopInstalled() { return findClaudeDesktop().has_value(); }

std::expected<void, QString> handClaudeExtension(const QString& bundlePath, const std::optional<DesktopApplication>& claude)
{
    if (claude && claude->acceptsFiles) {
        // A failed start is reported and does not fall back to the file manager.
        if (!claude->launch({ bundlePath }))
            return std::unexpected(QStringLiteral("Claude Desktop could not be started."));
        return {};
    }
    // Also reached when an entry exists but takes no files. This path reports success whatever the
    // file manager does.
    revealInFileManager(bundlePath);
    return {};
}

std::expected<void, QString> installClaudeExtension()
{
    const std::expected<QString, QString> bundle = buildClaudeExtension(Paths::cacheFolder());
    if (!bundle)
        return std::unexpected(bundle.error());
    return handClaudeExtension(*bundle, findClaudeDesktop());
}

}
