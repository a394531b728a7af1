#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <array>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

namespace pixoranda {

// The one activity log of the screenshot history, the paste-back and the phone capture. Each entry
// goes to a bounded list in memory (what the log window shows), to the system log and, one line per
// entry, to a file that keeps every line across launches. The list belongs to the GUI thread:
// `record` runs there, and other threads `post`.
class ScreenshotHistoryLog final : public QObject {
    Q_OBJECT
public:
    enum class Kind { info, screenshotFolder, pixoranda, duplicate, paste, warning, mobileCapture };
    static constexpr std::array<std::pair<Kind, std::string_view>, 7> kindNames { {
        { Kind::info, "info" },
        { Kind::screenshotFolder, "screenshot folder" },
        { Kind::pixoranda, "Pixoranda" },
        { Kind::duplicate, "dedupe hit" },
        { Kind::paste, "paste" },
        { Kind::warning, "warning" },
        { Kind::mobileCapture, "mobile capture" },
    } };

    struct Entry {
        QUuid id;
        QDateTime date;
        Kind kind = Kind::info;
        QString message; // unchanged, line breaks included
        bool operator==(const Entry&) const = default;
    };

    static constexpr int limit = 500;

    // The process's log, created on first use from any thread.
    static ScreenshotHistoryLog& shared();
    // Where the shared log writes its lines: Pixoranda-history.log in the state folder, or none in a
    // process that hosts tests (PIXORANDA_HOSTED_TEST set), which must leave the user's log alone.
    static std::optional<QString> defaultFilePath();

    // A log that appends its lines to the file, or to no file.
    explicit ScreenshotHistoryLog(std::optional<QString> filePath, QObject* parent = nullptr);

    // GUI thread only: appends an entry (dropping the oldest past the limit), writes the system-log
    // line and the file line. Nothing fails visibly.
    void record(Kind kind, const QString& message);
    // Any thread: records on the shared log from the GUI thread's event loop, in the order each
    // thread posted.
    static void post(Kind kind, const QString& message);

    const std::deque<Entry>& entries() const { return m_entries; }
    // Empties the list; the file keeps its lines.
    void clear();
    // The entries as the "Copy Log" text: one line per entry, oldest first, no line feed at the end.
    QString copyText() const;
    const std::optional<QString>& filePath() const { return m_filePath; }

    static QString timeOfDay(const QDateTime& date); // "HH:mm:ss.SSS", local time

signals:
    void entriesChanged();

private:
    void appendToFile(const QByteArray& line) const;

    std::optional<QString> m_filePath;
    std::deque<Entry> m_entries;
};

std::string_view rawValue(ScreenshotHistoryLog::Kind kind);

// Outside text (a file or window name, a page title) made safe to put into a log line: control
// characters and the Unicode line and paragraph separators written as escapes ("\n", "\t", "\x1b",
// "\u2028"), so that a name cannot forge or break lines. Every component's lines escape through
// this one function; a message with outside text in it is built with one `arg` call, so that a "%2"
// in the text is never filled in.
QString logSafe(const QString& text);
std::optional<ScreenshotHistoryLog::Kind> historyLogKindFromRawValue(std::string_view raw);

}
