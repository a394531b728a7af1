/*
 * Generates the small sh script that starts the application in MCP mode, with the path quoted so
 * that the shell takes it literally.
 */
#include "mcp/MCPExtension.h"

namespace pixoranda {

namespace {

// A single-quoted sh word: nothing inside is expanded; a quote itself ends the word, is given
// escaped, and a new word begins.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // For example, /opt/it's/app becomes '/opt/it'\''s/app'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}

std::expected<QByteArray, QString> extensionLauncherScript(const QString& appPath)
{
    // simplified() below turns the line breaks into spaces, so the message itself stays on one
    // line.
    if (appPath.contains(QLatin1Char('\n')) || appPath.contains(QLatin1Char('\r')) || appPath.contains(QChar(0)))
        return std::unexpected(QStringLiteral("The path of Pixoranda holds a line break, which the launcher script can't hold: ")
            + appPath.simplified());
    // A set PIXORANDA_APP that is not an executable file leads to the PATH lookup, not to
    // DEFAULT_APP. The complaint goes to stderr, keeping stdout clear, and exec lets the
    // application take over the script's process and its streams.
    const QString script = QStringLiteral(
        "#!/bin/sh\n"
        "# Pixoranda MCP launcher: runs the installed Pixoranda app in MCP mode.\n"
        "# Pixoranda does the work on this computer; nothing is uploaded by it.\n"
        "DEFAULT_APP=%1\n"
        "APP=\"${PIXORANDA_APP:-$DEFAULT_APP}\"\n"
        "if [ ! -f \"$APP\" ] || [ ! -x \"$APP\" ]; then\n"
        "  APP=\"$(command -v pixoranda 2>/dev/null)\"\n"
        "fi\n"
        "if [ -z \"$APP\" ] || [ ! -f \"$APP\" ] || [ ! -x \"$APP\" ]; then\n"
        "  echo \"Pixoranda isn't installed. Install Pixoranda, open it once, then restart Claude.\" >&2\n"
        "  exit 1\n"
        "fi\n"
        "exec \"$APP\" --mcp")
                               .arg(shellQuoted(appPath));
    return script.toUtf8();
}

}
