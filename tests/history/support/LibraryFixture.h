#pragma once
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pixoranda::test {

// A PNG that no other seed gives.
QByteArray pngBytes(int seed, QSize size = { 8, 6 });
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);
// Fills the disk with one file, then frees `room` bytes of it; false when it could not.
bool fillLeaving(const QString& filler, qint64 room);
// The plain names in a folder, hidden ones included, sorted.
QStringList folderEntries(const QString& folder);

// A library in a fresh folder of the test home, with a clock the test sets.
class LibraryFixture {
public:
    explicit LibraryFixture(const QString& name);

    std::unique_ptr<ScreenshotLibrary> open(ScreenshotRetention retention = ScreenshotRetention::untilCleared,
        ScreenshotLibraryLimits limits = {});
    ScreenshotLibrary::ImportResult import(ScreenshotLibrary& library, const QByteArray& data, const QString& ext = QStringLiteral("png"),
        ScreenshotItem::Source source = ScreenshotItem::Source::screenshotFolder,
        std::optional<QString> originalName = QStringLiteral("Screenshot.png"));
    // Waits for what the library queued, then delivers its publications and log lines.
    static void settle(ScreenshotLibrary& library);
    // The messages the shared log received since the last call.
    std::vector<ScreenshotHistoryLog::Entry> takeLog();
    QString indexPath() const { return folder + QStringLiteral("/index.json"); }

    QString folder;
    QString thumbnails;
    QDateTime now = QDateTime(QDate(2025, 1, 7), QTime(13, 15, 3, 250), Qt::UTC);
};

}
