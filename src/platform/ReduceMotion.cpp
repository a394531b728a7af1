// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/ReduceMotion.h"

namespace pixoranda {

namespace {

constexpr const char* schemaId = "org.gnome.desktop.interface";
constexpr const char* animationsKey = "enable-animations";

GSettings* interfaceSettings()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema)
        return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, animationsKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(schemaId) : nullptr;
}

bool animationsOff(GSettings* settings) { return settings && !g_settings_get_boolean(settings, animationsKey); }

}

DesktopReduceMotion& DesktopReduceMotion::shared()
{
    static DesktopReduceMotion* reader = new DesktopReduceMotion; // lives until the process ends
    return *reader;
}

DesktopReduceMotion::DesktopReduceMotion()
{
    GSettings* settings = interfaceSettings();
    m_settings = settings;
    m_on = animationsOff(settings);
    if (settings)
        m_handler = g_signal_connect(settings, "changed::enable-animations", G_CALLBACK(&DesktopReduceMotion::settingChanged), this);
}

DesktopReduceMotion::~DesktopReduceMotion()
{
    if (!m_settings)
        return;
    g_signal_handler_disconnect(m_settings, m_handler);
    g_object_unref(m_settings);
}

void DesktopReduceMotion::settingChanged(void* settings, const char*, void* self)
{
    auto* reader = static_cast<DesktopReduceMotion*>(self);
    const bool on = animationsOff(static_cast<GSettings*>(settings));
    if (on == reader->m_on)
        return;
    reader->m_on = on;
    emit reader->changed(on);
}

}
