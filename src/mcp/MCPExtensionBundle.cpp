/*
 * Builds the extension bundle as a zip held in memory, then writes it to disk as the last step.
 * buildClaudeExtension drives the rest: it gets the launcher script for the running executable,
 * the icon and the manifest, packs them with zipArchive, and only then touches the target folder.
 * A failure while gathering or packing therefore leaves an older bundle as it was. Failures travel
 * up as sentences in std::unexpected.
 */
#include "mcp/MCPExtension.h"

#include "mcp/MCPServerIcons.h"
#include "mcp/MCPToolCatalogue.h"
#include "platform/AppVersion.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <array>
#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace pixoranda {

namespace {

constexpr const char* bundleName = "Pixoranda.mcpb";
// Used three times, and the uses must agree: as the script's name in the archive, as the
// manifest's entry point and inside its command.
constexpr const char* launcherEntry = "server/pixoranda-mcp";

// dump throws on text that is not valid UTF-8. The empty string stands for that failure and is
// unambiguous, since a dumped value has at least one character.
std::string prettyJSON(const Json& value)
{
    try {
        return value.dump(2);
    } catch (const Json::exception&) {
        return {};
    }
}

struct ArchiveEntry {
    const char* name;
    QByteArray data;
    mode_t mode;
};

QString zipFailure(zip_error_t* error)
{
    return QStringLiteral("The extension archive couldn't be written: %1.").arg(QString::fromLocal8Bit(zip_error_strerror(error)));
}

// The archive built in memory: only the file entries (a folder entry trips the format's own
// unpacker), each with its Unix mode and no extra fields.
std::expected<QByteArray, QString> zipArchive(const std::vector<ArchiveEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory)
        return std::unexpected(zipFailure(&error));
    // The archive takes over one reference to the source and drops it on closing. This extra one,
    // released by `held`, keeps the buffer alive for reading the finished bytes.
    zip_source_keep(memory); // still ours to read once the archive is closed
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> held(memory, zip_source_free);
    // ZIP_TRUNCATE starts an empty archive instead of trying to parse the empty buffer as an
    // existing zip.
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) {
        const QString failure = zipFailure(&error);
        zip_error_fini(&error);
        return std::unexpected(failure);
    }
    for (const ArchiveEntry& entry : entries) {
        // The last argument 0 means libzip neither copies nor frees the bytes. They are read as
        // late as zip_close, so `entries` must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index = data ? zip_file_add(archive, entry.name, data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful zip_file_add takes ownership of the source; after a failed one it is
            // still ours to free. The message is read before zip_discard because the error belongs
            // to the archive.
            if (data)
                zip_source_free(data);
            const QString failure = zipFailure(zip_get_error(archive));
            zip_discard(archive);
            return std::unexpected(failure);
        }
        // The Unix mode sits in the upper 16 bits of the attributes: a regular file with 0755 is
        // 0x81ED, stored as 0x81ED0000. Without it the launcher would lose its executable bit on
        // unpacking.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | entry.mode) << 16);
    }
    // The zip is really produced here. A failed close leaves the archive open, so it has to be
    // discarded as well.
    if (zip_close(archive) != 0) {
        const QString failure = zipFailure(zip_get_error(archive));
        zip_discard(archive);
        return std::unexpected(failure);
    }
    zip_stat_t info;
    if (zip_source_stat(memory, &info) != 0 || zip_source_open(memory) != 0)
        return std::unexpected(zipFailure(zip_source_error(memory)));
    QByteArray bytes(qsizetype(info.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(memory, bytes.data(), info.size);
    zip_source_close(memory);
    if (read != zip_int64_t(info.size))
        return std::unexpected(zipFailure(zip_source_error(memory)));
    return bytes;
}

}

std::string extensionVersion(const char* applicationVersion)
{
    // A null pointer and an empty string both count as having no version.
    return applicationVersion && *applicationVersion ? applicationVersion : "0.1.0";
}

std::string extensionVersion() { return extensionVersion(appVersion()); }

Json extensionToolList()
{
    Json tools = Json::array();
    for (const Json& tool : mcpToolCatalogue())
        tools.push_back(Json { { "name", tool.at("name") }, { "description", tool.at("title") } });
    return tools;
}

Json extensionManifest(bool withIcon)
{
    Json manifest {
        { "manifest_version", "0.3" },
        { "name", "pixoranda" },
        { "display_name", "Pixoranda" },
        { "version", extensionVersion() },
        { "description", "Capture, annotate and design screenshots on your computer with Pixoranda." },
        { "long_description",
            "Lets Claude capture your screen or a window with Pixoranda, see the image, find interface elements, add "
            "highlights, arrows, steps, text, blur, magnifiers, extra images and backgrounds, preview the result and export "
            "it. Everything runs locally in the Pixoranda app; Pixoranda never uploads screenshots." },
        { "author", Json { { "name", "Pixoranda" } } },
        { "server",
            Json { { "type", "binary" }, { "entry_point", launcherEntry },
                { "mcp_config",
                    Json { { "command", std::string("${__dirname}/") + launcherEntry }, { "args", Json::array() },
                        { "env", Json::object() } } } } },
        { "tools_generated", true },
        { "tools", extensionToolList() },
        { "keywords", Json::array({ "screenshot", "annotation", "design", "linux" }) },
        { "license", "Proprietary" },
        { "compatibility", Json { { "platforms", Json::array({ "linux" }) }, { "claude_desktop", ">=0.10.0" } } },
    };
    if (withIcon)
        manifest["icon"] = "icon.png";
    return manifest;
}

QString mcpExecutablePath()
{
    std::array<char, PATH_MAX> buffer {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // An empty path is no failure for the bundle: the launcher then gets DEFAULT_APP='' and finds
    // the application through the PATH. readlink adds no NUL, hence the explicit length below.
    if (length <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer.data(), length));
}

QByteArray extensionIconPNG() { return mcpIconPNGData(); }

std::expected<QString, QString> buildClaudeExtension(const QString& folderPath)
{
    const std::expected<QByteArray, QString> launcher = extensionLauncherScript(mcpExecutablePath());
    if (!launcher)
        return std::unexpected(launcher.error());
    // The icon is fetched before the manifest because the manifest may name it only if the archive
    // will hold it. Without an icon the bundle is still built, with two entries.
    const QByteArray icon = extensionIconPNG();
    const std::string manifest = prettyJSON(extensionManifest(!icon.isEmpty()));
    if (manifest.empty())
        return std::unexpected(QStringLiteral("The extension's manifest couldn't be written."));

    std::vector<ArchiveEntry> entries {
        { "manifest.json", QByteArray::fromStdString(manifest), 0644 },
        { launcherEntry, *launcher, 0755 },
    };
    if (!icon.isEmpty())
        entries.push_back({ "icon.png", icon, 0644 });
    const std::expected<QByteArray, QString> archive = zipArchive(entries);
    if (!archive)
        return std::unexpected(archive.error());

    // Cleaning drops a trailing slash, so "/tmp/out/" gives "/tmp/out/Pixoranda.mcpb" with a
    // single separator.
    const QString folder = QDir::cleanPath(folderPath);
    if (const std::optional<QString> reason = Paths::makeWritableFolder(folder))
        return std::unexpected(QStringLiteral("The folder %1 couldn't be used: %2.").arg(folder, *reason));
    const QString bundle = folder + QLatin1Char('/') + QLatin1String(bundleName);
    if (const auto written = AtomicFile::write(bundle, *archive, 0644); !written)
        return std::unexpected(written.error());
    return bundle;
}

}
