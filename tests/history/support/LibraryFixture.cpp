/*
 * Builds screenshot libraries in throwaway folders, along with the pictures and files that tests
 * feed them. The constructor wipes the named folder and drains the log, open creates a library
 * there, and import runs on the library's own queue before settling it. The log is shared by the
 * whole process, so takeLog empties it after copying.
 */
#include "support/LibraryFixture.h"

#include "platform/SerialQueue.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <fcntl.h>
#include <unistd.h>

namespace pixoranda::test {

QByteArray pngBytes(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed * 37 % 256, seed * 91 % 256, seed % 256));
    // The fill repeats after 256 seeds, so the corner pixel carries the higher bits: seeds 44 and
    // 300 both fill with (92, 164, 44), but their corners are (0, 0, 7) and (1, 0, 7).
    image.setPixel(0, 0, qRgb(seed / 256 % 256, seed / 65536 % 256, 7));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

bool fillLeaving(const QString& filler, qint64 room)
{
    const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) == block.size()) { }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // The size is rounded down to whole 4096-byte blocks before the room is taken off: 10000 bytes
    // with room 4096 leaves 8192 - 4096 = 4096. A room larger than the rounded size makes the
    // length negative, so ftruncate fails and the result is false.
    const bool freed = ::ftruncate(fd, size / 4096 * 4096 - room) == 0;
    ::close(fd);
    return freed;
}

QStringList folderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

LibraryFixture::LibraryFixture(const QString& name)
    : folder(temporaryHome() + QStringLiteral("/libraries/") + name + QStringLiteral("/History"))
    , thumbnails(temporaryHome() + QStringLiteral("/libraries/") + name + QStringLiteral("/Thumbnails"))
{
    QDir(temporaryHome() + QStringLiteral("/libraries/") + name).removeRecursively();
    QDir().mkpath(temporaryHome() + QStringLiteral("/libraries/") + name);
    takeLog();
}

std::unique_ptr<ScreenshotLibrary> LibraryFixture::open(ScreenshotRetention retention, ScreenshotLibraryLimits limits)
{
    // The clock lambda reads this fixture's current time when called, so the fixture must outlive
    // the library.
    return std::make_unique<ScreenshotLibrary>(folder, retention, [this] { return now; }, thumbnails, limits);
}

ScreenshotLibrary::ImportResult LibraryFixture::import(ScreenshotLibrary& library, const QByteArray& data, const QString& ext,
    ScreenshotItem::Source source, std::optional<QString> originalName)
{
    ScreenshotLibrary::ImportResult result;
    library.queue().sync([&] { result = library.importData(data, ext, source, originalName); });
    settle(library);
    return result;
}

void LibraryFixture::settle(ScreenshotLibrary& library)
{
    library.waitUntilIdle();
    QCoreApplication::processEvents();
}

std::vector<ScreenshotHistoryLog::Entry> LibraryFixture::takeLog()
{
    QCoreApplication::processEvents();
    ScreenshotHistoryLog& log = ScreenshotHistoryLog::shared();
    std::vector<ScreenshotHistoryLog::Entry> entries(log.entries().begin(), log.entries().end());
    log.clear();
    return entries;
}

}
