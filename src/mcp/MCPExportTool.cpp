#include "export/ExportEncoder.h"
#include "export/ExportFileName.h"
#include "export/ExportFormat.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolArguments.h"
#include "platform/AtomicFile.h"
#include "platform/SerialQueue.h"
#include "platform/XdgUserDirs.h"
#include "render/ImageHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

constexpr const char* notAllowed = "That location isn't allowed.";
constexpr const char* subfolderSentence = "subfolder: a plain folder name inside the folder.";
constexpr double defaultQuality = 90;

// One open folder, closed when it goes.
class FolderHandle final {
public:
    explicit FolderHandle(int descriptor = -1) : m_descriptor(descriptor) { }
    FolderHandle(FolderHandle&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) { }
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~FolderHandle()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

[[noreturn]] void refuseWrite(const QString& path, int error)
{
    throw MCPOperationError("Couldn't write “" + path.toStdString() + "”: " + std::strerror(error));
}

std::string displayName(ExportFormat format)
{
    if (format == ExportFormat::webp)
        return "WebP";
    std::string name(rawValue(format));
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

std::optional<QString> exportFolderURL(const std::string& name)
{
    for (const auto& [folder, type] : { std::pair { "desktop", "DESKTOP" }, std::pair { "downloads", "DOWNLOAD" },
             std::pair { "pictures", "PICTURES" }, std::pair { "documents", "DOCUMENTS" } })
        if (name == folder) {
            const QString path = XdgUserDirs::lookup(type);
            return path.isEmpty() ? std::nullopt : std::optional(path);
        }
    return std::nullopt;
}

// The base folder, opened; one that is missing is made when its parent is there (a fresh home has
// no Desktop yet). The base itself may be a link (users move their folders): only what lies below
// it is walked without following links.
FolderHandle openBaseFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean == u"/" || !QDir::isAbsolutePath(clean))
        throw MCPOperationError(notAllowed);
    const QByteArray name = QFile::encodeName(clean);
    if (::mkdir(name.constData(), 0755) != 0 && errno != EEXIST)
        refuseWrite(clean, errno);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        refuseWrite(clean, errno);
    return FolderHandle(descriptor);
}

// The parts of "subfolder": empty and "." parts dropped; "..", hidden names and control
// characters refused, since the file must land below the base folder in a folder the user sees.
QStringList subfolderParts(const std::string& text)
{
    QStringList parts;
    for (const QString& part : QString::fromStdString(text).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part.startsWith(u'.') || std::ranges::any_of(part, [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
            throw MCPOperationError(subfolderSentence);
        parts << part;
    }
    if (parts.isEmpty() || text.find('\0') != std::string::npos)
        throw MCPOperationError(subfolderSentence);
    return parts;
}

// Walks down from the base folder one part at a time, making what is missing; a part that is a
// link or not a folder ends the walk.
FolderHandle openSubfolder(FolderHandle folder, const QStringList& parts, QString& path)
{
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(part);
        if (::mkdirat(folder.get(), name.constData(), 0755) != 0 && errno != EEXIST)
            refuseWrite(path, errno);
        const int next = ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                throw MCPOperationError(notAllowed);
            refuseWrite(path, errno);
        }
        folder = FolderHandle(next);
    }
    return folder;
}

QString withoutPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

std::string existsSentence(const QString& path)
{
    return path.toStdString()
        + " already exists. Ask the user before replacing it; then call again with \"overwrite\": true, or choose another filename.";
}

// What is at the name already: nothing, or with `replace` a regular file (a folder or a link
// there is never replaced).
void checkTarget(const FolderHandle& folder, const QString& fileName, const QString& path, bool replace)
{
    struct stat existing {};
    if (::fstatat(folder.get(), QFile::encodeName(fileName).constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!replace)
        throw MCPOperationError(existsSentence(path));
    if (!S_ISREG(existing.st_mode))
        throw MCPOperationError(notAllowed);
}

// Replacing a file frees the old one's blocks when its last reference goes, and on a file system
// mounted with online discard that call waits for the device to discard them: 10 to 15 ms for a
// few megabytes on these machines, as long as the flush of the new file. The old file is held open
// across the rename and let go on a worker thread, so the tool does not wait for that.
void releaseOnWorker(int descriptor)
{
    static SerialQueue releases("export.replaced-files");
    releases.async([descriptor] { ::close(descriptor); });
}

// Writes the bytes beside the target and puts them in place, without `replace` only where nothing
// is (a file that appeared since the check is kept). A failed write leaves what was there.
void writeInto(const FolderHandle& folder, const QString& fileName, const QString& path, const QByteArray& data, bool replace)
{
    const QByteArray target = QFile::encodeName(fileName);
    const int replaced = replace ? ::openat(folder.get(), target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    const auto written = AtomicFile::writeIn(folder.get(), target, path, data,
        replace ? AtomicFile::Existing::replace : AtomicFile::Existing::keep);
    if (replaced >= 0) {
        if (written)
            releaseOnWorker(replaced);
        else
            ::close(replaced);
    }
    if (!written) {
        if (written.error().code == EEXIST && !replace)
            throw MCPOperationError(existsSentence(path));
        refuseWrite(path, written.error().code);
    }
}

std::string mimeType(ExportFormat format)
{
    if (format == ExportFormat::svg)
        return "image/svg+xml";
    if (format == ExportFormat::pdf)
        return "application/pdf";
    return "image/" + std::string(rawValue(format));
}

}

Json MCPServer::exportImage(const Json& arguments)
{
    const MCPSession session = requireSession(arguments);
    const MCPRevision* revision = session.revision(argString("revision_id", arguments));
    if (!revision)
        throw MCPOperationError("No such revision.");

    std::string formatText = argString("format", arguments).value_or("png");
    std::ranges::transform(formatText, formatText.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::optional<ExportFormat> format = exportFormatFromRawValue(formatText == "jpg" ? "jpeg" : formatText);
    if (!format)
        throw MCPOperationError("format: png, jpeg, heic, avif, gif, tiff, bmp, pdf or svg.");
    if (!isWritable(*format))
        throw MCPOperationError(displayName(*format) + " can't be written on this computer (no " + displayName(*format)
            + " encoder is installed). Use png, jpeg or avif.");

    const std::optional<QString> base = exportFolderURL(argString("folder", arguments).value_or("desktop"));
    if (!base)
        throw MCPOperationError("folder: desktop, downloads, pictures or documents.");
    const std::optional<std::string> subfolder = argString("subfolder", arguments);
    const QStringList parts = subfolder ? subfolderParts(*subfolder) : QStringList();
    const QString givenName = argString("filename", arguments)
                                  .transform([](const std::string& text) { return QString::fromStdString(text); })
                                  .value_or(defaultExportName(QDateTime::currentDateTime()));
    QString name = givenName;
    name.replace(u'/', u'-').replace(u':', u'-');
    const QString fileName = exportFileName(withoutPathExtension(name), *format);

    QString folderPath = QDir::cleanPath(*base);
    FolderHandle folder = openSubfolder(openBaseFolder(folderPath), parts, folderPath);
    const QString path = folderPath + u'/' + fileName;
    const Json* overwriteValue = argAny("overwrite", arguments);
    const bool overwrite = overwriteValue && overwriteValue->is_boolean() && overwriteValue->get<bool>();
    checkTarget(folder, fileName, path, overwrite);

    ExportOptions options;
    options.format = *format;
    options.retina = argBool("retina", arguments).value_or(true);
    options.quality = std::clamp(argDouble("quality", arguments).value_or(defaultQuality), 10.0, 100.0);
    options.keepTransparency = argBool("transparent", arguments).value_or(true);
    const Capture& capture = *session.capture;
    const double scale = capture.pixelDensity();

    // One render serves the file and the reported size (the store keeps the latest revision's).
    const QImage rendered = store.render(session, *revision);
    std::optional<QByteArray> data;
    if (*format == ExportFormat::svg) {
        data = encodeExport(capture.image, rendererInput(capture, revision->state), options, scale);
    } else {
        const ExportDensity density = exportDensity(options, scale);
        const QImage picture = density.resampleFactor ? resampleImage(rendered, *density.resampleFactor).value_or(rendered) : rendered;
        data = encodeExport(picture, options, density.outputScale);
    }
    if (!data)
        throw MCPOperationError("The file couldn't be saved.");
    writeInto(folder, fileName, path, *data, overwrite);

    const double factor = options.retina || scale <= 1 ? 1 : 1 / scale;
    struct stat written {};
    const qint64 bytes = ::fstatat(folder.get(), QFile::encodeName(fileName).constData(), &written, AT_SYMLINK_NOFOLLOW) == 0 ? qint64(written.st_size) : 0;
    const std::string url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
    const Json facts {
        { "status", "Exported" },
        { "path", path.toStdString() },
        { "url", url },
        { "format", rawValue(*format) },
        { "width", std::lround(rendered.width() * factor) },
        { "height", std::lround(rendered.height() * factor) },
        { "bytes", bytes },
        { "shot_id", session.id },
        { "revision_id", revision->id },
    };
    const Json link { { "type", "resource_link" }, { "uri", url }, { "name", fileName.toStdString() }, { "mimeType", mimeType(*format) } };
    return Json { { "content", Json::array({ textContent(facts), link }) } };
}

}
