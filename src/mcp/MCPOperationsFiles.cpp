/*
 * Turns a path given as text into an open, checked picture file, and works out which folders may
 * be read. loadImageFile resolves the links in the path, tests the result against
 * allowedImageFolders, opens it, and tests the opened descriptor once more. If the exact name
 * can't be opened, a search that ignores differences in spacing and Unicode form may supply a
 * replacement, which has to pass the same tests. The PictureFile it returns owns the descriptor,
 * and its bytes are read through that descriptor rather than by opening the path again.
 */
#include "history/ScreenshotFolderSetting.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "model/LoadImageFile.h"
#include "platform/Paths.h"
#include "platform/XdgUserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

// The folders named here mirror the list built in allowedImageFolders, so change both together.
const QString privacySentence = QStringLiteral("For privacy, Pixoranda only reads pictures from Desktop, Downloads, "
                                               "Pictures, Documents or the screenshots folder.");

[[noreturn]] void fail(const QString& sentence) { throw MCPOperationError(sentence.toStdString()); }

[[noreturn]] void failUnreadable(const QString& path) { fail(QStringLiteral("No readable file at %1.").arg(path)); }

// Gives nullopt for every failure of realpath, such as a missing file, a loop of links or a folder
// that may not be searched.
std::optional<QString> realPath(const QString& path)
{
    // realpath writes up to PATH_MAX bytes into a buffer supplied by the caller, so a smaller one
    // could overflow.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// Links resolved as far as the path exists: a file that is missing keeps its name after its
// resolved folder, so that its folder can still be checked and searched.
QString resolvedPath(const QString& path)
{
    // For an absolute path this also removes every "..", so the file name appended below can't
    // climb out of the resolved folder.
    const QString clean = QDir::cleanPath(path);
    if (const auto real = realPath(clean))
        return *real;
    // If Pics links to /data/pics, a missing Pics/x.png becomes /data/pics/x.png. When the folder
    // is missing too, the cleaned text is returned with its links unresolved.
    const QFileInfo info(clean);
    if (const auto folder = realPath(info.path()))
        return QDir::cleanPath(*folder + QLatin1Char('/') + info.fileName());
    return clean;
}

// The added slash keeps /home/u/Pictures2/a.png from counting as inside /home/u/Pictures. Paths
// and folders must both be resolved already, and the folders must have no trailing slash. A folder
// is not inside itself.
bool isInside(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders)
        if (path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

// Covers the codes below 0x20 and 0x7f. A NUL among them would end the path early once it is
// passed on as a C string. Special spaces such as U+202F are let through, because looseName deals
// with them.
bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Only the caller's own home is expanded: "~/a.png" keeps its slash through mid(1), while
// "~other/a.png" stays as it is and is later treated as a relative path.
QString expandedTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return Paths::homeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return Paths::homeFolder() + path.mid(1);
    return path;
}

// Judges by the text after the last dot alone, in any letter case. Whether the bytes really are a
// picture shows only when they are decoded.
bool hasPictureExtension(const QString& path)
{
    static const std::array<QLatin1String, 12> extensions { QLatin1String("png"), QLatin1String("jpg"),
        QLatin1String("jpeg"), QLatin1String("heic"), QLatin1String("heif"), QLatin1String("tif"),
        QLatin1String("tiff"), QLatin1String("gif"), QLatin1String("bmp"), QLatin1String("webp"),
        QLatin1String("avif"), QLatin1String("pdf") };
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::ranges::find(extensions, suffix) != extensions.end();
}

// Opens without following a last link (the path is already resolved, so a link there now is a
// swap) and without blocking on a FIFO. -1 for anything that is not a regular file.
int openRegular(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Asking the descriptor rather than the path means the answer is about the very file that was
    // opened.
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// What the descriptor really opened, which a rename between the check and the open could change.
std::optional<QString> openedPath(int fd)
{
    return realPath(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

// Makes names comparable that look alike: the narrow and the ordinary no-break space become plain
// spaces, and "e" plus a combining accent becomes the single letter "é". Letter case still counts.
QString looseName(QString name)
{
    name.replace(QChar(0x202F), QLatin1Char(' '));
    name.replace(QChar(0x00A0), QLatin1Char(' '));
    return name.normalized(QString::NormalizationForm_C);
}

}

// Takes over the descriptor: from here on the object closes it, and the caller must not.
PictureFile::PictureFile(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

// Leaving -1 behind stops the moved-from object from closing a descriptor it no longer owns.
PictureFile::PictureFile(PictureFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

PictureFile::~PictureFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// pread takes an explicit offset and leaves the descriptor's position alone, so repeated calls
// each start at the first byte. A read error and a file over the limit both give an empty array,
// just as an empty file does.
QByteArray PictureFile::readAll() const
{
    QByteArray bytes;
    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(m_descriptor, buffer, sizeof buffer, offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer, count);
        offset += count;
        // The size is tested again while reading, since the file may have grown after
        // loadImageFile looked at it.
        if (bytes.size() > maxPictureFileBytes)
            return {};
    }
}

std::optional<QImage> PictureFile::picture() const
{
    const bool isPdf = QFileInfo(m_path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    return loadImageData(readAll(), isPdf);
}

// Collects the candidate folders, resolves their links so that they compare with resolved paths,
// and drops those that are missing, too broad or repeated.
QStringList allowedImageFolders()
{
    QStringList candidates;
    for (const std::string_view type : { "DESKTOP", "DOWNLOAD", "PICTURES", "DOCUMENTS" })
        candidates << XdgUserDirs::lookup(type);
    candidates << readScreenshotFolderSetting().folder;

    const QString home = realPath(Paths::homeFolder()).value_or(QDir::cleanPath(Paths::homeFolder()));
    QStringList folders;
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        // With home at /home/u, a candidate of /home/u or /home is dropped below while
        // /home/u/Pictures stays. An XDG folder can be set to the home folder itself, so this does
        // occur.
        const auto folder = realPath(candidate);
        if (!folder || !QFileInfo(*folder).isDir())
            continue;
        // The home folder or one above it would open every file of the user.
        if (*folder == home || *folder == QLatin1String("/") || home.startsWith(*folder + QLatin1Char('/')))
            continue;
        if (!folders.contains(*folder))
            folders << *folder;
    }
    return folders;
}

// Returns the first entry whose loose name matches, in whatever order the folder lists them. The
// result is neither resolved nor checked against the allowed folders, which is left to the caller.
std::optional<QString> MCPOperations::findFileByLooseName(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    if (!folder.exists())
        return std::nullopt;
    const QString wanted = looseName(info.fileName());
    // The filter lets through folders, links and special files as well, and openRegular turns away
    // what is not a regular file.
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (looseName(entry) == wanted)
            return folder.filePath(entry);
    return std::nullopt;
}

// Throws an MCPOperationError for each refusal; a normal return means the descriptor is open and
// its resolved path lies in an allowed folder.
PictureFile MCPOperations::loadImageFile(const QString& text)
{
    if (hasControlCharacters(text))
        failUnreadable(text);
    const QString path = resolvedPath(QFileInfo(expandedTilde(text)).absoluteFilePath());
    const QStringList folders = allowedImageFolders();
    // Tested before the first open, so a path outside the folders is refused without being opened.
    if (!isInside(path, folders))
        fail(privacySentence);

    QString readPath = path;
    int fd = openRegular(readPath);
    if (fd < 0) {
        // The replacement is resolved and checked like the path itself: a look-alike entry may
        // be a link that leads out of the folders.
        if (const auto loose = findFileByLooseName(path)) {
            const QString replacement = resolvedPath(*loose);
            if (!isInside(replacement, folders))
                fail(privacySentence);
            readPath = replacement;
            fd = openRegular(readPath);
        }
    }
    if (fd < 0)
        failUnreadable(path);
    // Ownership passes to the object right after the open, so each throw below closes the
    // descriptor through the destructor.
    PictureFile file(readPath, fd);
    const auto opened = openedPath(fd);
    if (!opened || !isInside(*opened, folders))
        fail(privacySentence);
    // The extension is taken from the resolved path: a link called a.png that leads to notes.txt
    // is refused as not being an image.
    const QString name = QFileInfo(readPath).fileName();
    if (!hasPictureExtension(readPath))
        fail(QStringLiteral("%1 isn't an image file.").arg(name));
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        failUnreadable(path);
    // Refuses a large file before its bytes are loaded into memory.
    if (info.st_size > maxPictureFileBytes)
        fail(QStringLiteral("%1 is too large to read as a picture.").arg(name));
    return file;
}

}
