/*
 * Keeps recent activity entries in memory and copies them out to the system log and an append-only
 * file. Other threads come in through `post`, which hands the call to the main thread, where
 * `record` adds the entry, trims the list, emits `entriesChanged` and then writes both lines. The
 * list has no lock, so reading, clearing and recording have to stay on that one thread.
 */
#include "history/ScreenshotHistoryLog.h"

#include "model/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QFile>
#include <QLocale>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pixoranda {

namespace {

QString kindText(ScreenshotHistoryLog::Kind kind)
{
    const std::string_view raw = rawValue(kind);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QString fileStamp(const QDateTime& date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}

std::string_view rawValue(ScreenshotHistoryLog::Kind kind)
{
    return enumName<ScreenshotHistoryLog::Kind>(ScreenshotHistoryLog::kindNames, kind);
}

std::optional<ScreenshotHistoryLog::Kind> historyLogKindFromRawValue(std::string_view raw)
{
    return enumFromName<ScreenshotHistoryLog::Kind>(ScreenshotHistoryLog::kindNames, raw);
}

// Line feed, tab and carriage return are control characters too, so they are tested before the
// general case, which would turn a line feed into `\x0a`. Escape (0x1b) becomes `\x1b`, padded to
// two hex digits.
QString logSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n')
            safe += QStringLiteral("\\n");
        else if (c == u'\t')
            safe += QStringLiteral("\\t");
        else if (c == u'\r')
            safe += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            safe += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            safe += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

ScreenshotHistoryLog& ScreenshotHistoryLog::shared()
{
    // Never destroyed: lines may still be posted while the process exits.
    static ScreenshotHistoryLog* log = new ScreenshotHistoryLog(defaultFilePath());
    return *log;
}

std::optional<QString> ScreenshotHistoryLog::defaultFilePath()
{
    // Being set is enough, even to an empty value; `record` then skips the file.
    if (qEnvironmentVariableIsSet("PIXORANDA_HOSTED_TEST"))
        return std::nullopt;
    return Paths::stateFolder() + QStringLiteral("/Pixoranda-history.log");
}

ScreenshotHistoryLog::ScreenshotHistoryLog(std::optional<QString> filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
}

void ScreenshotHistoryLog::record(Kind kind, const QString& message)
{
    // Taken once, so the entry in the list and its line in the file carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    m_entries.push_back({ QUuid::createUuid(), now, kind, message });
    while (m_entries.size() > size_t(limit))
        m_entries.pop_front();
    // Emitted after trimming, so a directly connected slot sees at most `limit` entries.
    emit entriesChanged();

    const QString tagged = QLatin1Char('[') + kindText(kind) + QStringLiteral("] ") + message;
    logLine("Pixoranda history ", tagged);
    if (m_filePath)
        appendToFile((fileStamp(now) + QStringLiteral("  [") + kindText(kind) + QStringLiteral("]  ") + message
            + QLatin1Char('\n')).toUtf8());
}

void ScreenshotHistoryLog::post(Kind kind, const QString& message)
{
    ScreenshotHistoryLog& log = shared();
    // Kind and message are captured by value because the caller may have returned by the time this
    // runs; the log can be captured by reference since `shared` never destroys it.
    runOnMain([&log, kind, message] { log.record(kind, message); });
}

void ScreenshotHistoryLog::clear()
{
    m_entries.clear();
    emit entriesChanged();
}

QString ScreenshotHistoryLog::copyText() const
{
    QStringList lines;
    for (const Entry& entry : m_entries)
        lines << timeOfDay(entry.date) + QStringLiteral("  [") + kindText(entry.kind) + QStringLiteral("]  ") + entry.message;
    return lines.join(QLatin1Char('\n'));
}

QString ScreenshotHistoryLog::timeOfDay(const QDateTime& date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("HH:mm:ss.zzz"));
}

void ScreenshotHistoryLog::appendToFile(const QByteArray& line) const
{
    // One append-open: the file is created when missing and never replaced, and O_APPEND keeps
    // lines whole when another copy of the app writes at the same time.
    const int fd = ::open(QFile::encodeName(*m_filePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* data = line.constData();
    qsizetype left = line.size();
    // `write` may take part of the line: if 60 of 100 bytes go through, the next round sends the
    // remaining 40. An interrupted call is repeated; another failure drops the rest of the line.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(fd);
}

}
