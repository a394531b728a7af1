// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/DesktopApplication.h"

#include <QFile>
#include <QFileInfo>

namespace pixoranda {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, Unref>;

AppInfo lookUp(const QString& desktopId)
{
    return AppInfo(g_desktop_app_info_new(desktopId.toUtf8().constData()));
}

}

std::optional<DesktopApplication> DesktopApplication::find(const QStringList& desktopIds)
{
    for (const QString& id : desktopIds) {
        const AppInfo info = lookUp(id);
        if (!info || g_desktop_app_info_get_is_hidden(info.get()))
            continue;
        DesktopApplication application;
        application.desktopId = id;
        application.name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info.get())));
        application.acceptsFiles
            = g_app_info_supports_files(G_APP_INFO(info.get())) || g_app_info_supports_uris(G_APP_INFO(info.get()));
        if (char* icon = g_desktop_app_info_get_string(info.get(), "Icon")) {
            application.iconName = QString::fromUtf8(icon);
            g_free(icon);
        }
        return application;
    }
    return std::nullopt;
}

QIcon DesktopApplication::icon() const
{
    if (iconName.isEmpty())
        return {};
    if (QFileInfo(iconName).isAbsolute())
        return QFile::exists(iconName) ? QIcon(iconName) : QIcon();
    return QIcon::fromTheme(iconName);
}

bool DesktopApplication::launch(const QStringList& files) const
{
    const AppInfo info = lookUp(desktopId);
    if (!info)
        return false;
    // GIO would start the application without them.
    if (!files.isEmpty() && !g_app_info_supports_files(G_APP_INFO(info.get())) && !g_app_info_supports_uris(G_APP_INFO(info.get())))
        return false;
    GList* list = nullptr;
    for (const QString& file : files)
        list = g_list_append(list, g_file_new_for_path(QFile::encodeName(file).constData()));
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info.get()), list, nullptr, &error);
    g_list_free_full(list, g_object_unref);
    if (error)
        g_error_free(error);
    return launched;
}

}
