// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/DesktopApplication.h"

#include "platform/DesktopEntryFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace pixoranda {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, Unref>;

// Launching only: GIO's lookup of entries would keep a thread and file monitors for the rest of the
// session, where finding an application reads its file once.
AppInfo lookUp(const QString& desktopId)
{
    const std::optional<QString> file = DesktopEntryFile::locate(desktopId);
    return AppInfo(file ? g_desktop_app_info_new_from_filename(QFile::encodeName(*file).constData()) : nullptr);
}

bool runs(const QString& program) { return !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty(); }

}

std::optional<DesktopApplication> DesktopApplication::find(const QStringList& desktopIds)
{
    for (const QString& id : desktopIds) {
        const std::optional<QString> file = DesktopEntryFile::locate(id);
        const std::optional<DesktopEntryFile> entry = file ? DesktopEntryFile::read(*file) : std::nullopt;
        // As GIO reads an entry: an application's, not hidden, whose TryExec and Exec programs are there.
        if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application") || entry->isTrue(QStringLiteral("Hidden")))
            continue;
        const QString tryExec = entry->value(QStringLiteral("TryExec")).value_or(QString());
        const QString exec = entry->value(QStringLiteral("Exec")).value_or(QString());
        if ((!tryExec.isEmpty() && !runs(tryExec)) || (!exec.isEmpty() && !runs(DesktopEntryFile::program(exec))))
            continue;
        DesktopApplication application;
        application.desktopId = id;
        application.name = entry->localized(QStringLiteral("Name")).value_or(QStringLiteral("Unnamed"));
        application.acceptsFiles = std::ranges::any_of(QStringList { QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"), QStringLiteral("%U") },
            [&](const QString& code) { return exec.contains(code); });
        application.iconName = entry->value(QStringLiteral("Icon")).value_or(QString());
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
