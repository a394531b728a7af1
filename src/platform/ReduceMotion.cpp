/*
 * Keeps one flag, false at first, that two sources can set. The constructor reads the portal, and
 * either its failure or a value that is not a bool starts the command instead. Both sources tell
 * whether animations are enabled, the inverse of the flag, and both end in animationsEnabled,
 * which alone writes the flag and emits the change.
 */
#include "platform/ReduceMotion.h"

#include "platform/EndsWithApplication.h"
#include "platform/GSettingsCommand.h"
#include "platform/PortalSetting.h"

namespace pixoranda {

namespace {

const QString interfaceSchema = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

}

DesktopReduceMotion& DesktopReduceMotion::shared()
{
    static DesktopReduceMotion* reader = endsWithApplication(new DesktopReduceMotion(Sources {}));
    return *reader;
}

DesktopReduceMotion::DesktopReduceMotion(Sources sources, QObject* parent)
    : ReduceMotion(parent)
    , m_sources(std::move(sources))
{
    m_portal = new PortalSetting(m_sources.bus, m_sources.portalService, interfaceSchema, animationsKey, m_sources.answerTimeout, this);
    connect(m_portal, &PortalSetting::valueRead, this, [this](const QVariant& value) {
        if (value.userType() == QMetaType::Bool)
            animationsEnabled(value.toBool());
        else if (!m_command) // a portal that names the setting but holds something else for it
            askTheCommand();
    });
    connect(m_portal, &PortalSetting::unavailable, this, &DesktopReduceMotion::askTheCommand);
    m_portal->read();
}

DesktopReduceMotion::~DesktopReduceMotion() = default;

void DesktopReduceMotion::askTheCommand()
{
    // More than one portal signal can lead here; the pointer, never cleared, marks the command as
    // already started.
    if (m_command)
        return;
    m_command = new GSettingsCommand(m_sources.bus, m_sources.settingsProgram, interfaceSchema, animationsKey, m_sources.answerTimeout, this);
    connect(m_command, &GSettingsCommand::valueRead, this, [this](const std::optional<QString>& text) {
        if (text == QStringLiteral("true") || text == QStringLiteral("false"))
            animationsEnabled(*text == QStringLiteral("true"));
    });
    m_command->start();
}

void DesktopReduceMotion::animationsEnabled(bool enabled)
{
    // The two are opposites, so equal values mean a change: with m_on false, true returns here,
    // while false sets m_on and emits changed(true).
    if (enabled != m_on)
        return;
    m_on = !enabled;
    emit changed(m_on);
}

}
