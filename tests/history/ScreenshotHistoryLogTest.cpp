/*
 * Checks the history log in memory, in its file and in its window. An entry recorded directly is
 * in the list at once, while a posted one waits for the event loop; both the file and the copied
 * text are built from the entry's time, kind and message. The view follows the log through its own
 * updates, so its tests run the event loop between a change and a check. Logs built with
 * std::nullopt write no file, and the others get a fresh path from logPath().
 */
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotHistoryLogView.h"
#include "support/LibraryFixture.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>

using namespace pixoranda;
using Kind = ScreenshotHistoryLog::Kind;

namespace {

// Creates the folder and removes a file left by an earlier run, so a test can rely on the log
// creating the file itself.
QString logPath(const char* name)
{
    const QString path = test::temporaryHome() + QStringLiteral("/logs/") + QLatin1String(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return path;
}

QStringList messages(const ScreenshotHistoryLog& log)
{
    QStringList list;
    for (const auto& entry : log.entries())
        list << entry.message;
    return list;
}

// Finds a button by its exact title and returns null when there is none, so the titles used below
// have to match the view's own text.
QPushButton* button(QWidget& view, const char* title)
{
    for (QPushButton* candidate : view.findChildren<QPushButton*>())
        if (candidate->text() == QLatin1String(title))
            return candidate;
    return nullptr;
}

}

// Matching is exact, including case: "Info" and "pixoranda" are refused. The raw value can differ
// from the enumerator's name, as with Kind::duplicate, which is "dedupe hit" and not "duplicate".
TEST(ScreenshotHistoryLog, KindsConvertByTheirExactRawValues)
{
    struct Case { const char* raw; std::optional<Kind> kind; };
    for (const auto& [raw, kind] : std::initializer_list<Case> {
             { "info", Kind::info }, { "screenshot folder", Kind::screenshotFolder }, { "Pixoranda", Kind::pixoranda },
             { "dedupe hit", Kind::duplicate }, { "paste", Kind::paste }, { "warning", Kind::warning },
             { "mobile capture", Kind::mobileCapture }, { "Info", std::nullopt }, { "pixoranda", std::nullopt },
             { "duplicate", std::nullopt }, { "", std::nullopt } }) {
        EXPECT_EQ(historyLogKindFromRawValue(raw), kind) << raw;
        // Kinds that were recognised must also convert back to the same text, since the log file
        // and the copied text show it.
        if (kind) {
            EXPECT_EQ(rawValue(*kind), raw);
        }
    }
}

// The 501st entry pushes out the oldest, leaving "2" to "501".
TEST(ScreenshotHistoryLog, KeepsTheLast500Entries)
{
    ScreenshotHistoryLog log(std::nullopt);
    int changes = 0;
    QObject::connect(&log, &ScreenshotHistoryLog::entriesChanged, [&] { ++changes; });
    for (int i = 1; i <= 501; ++i)
        log.record(Kind::info, QString::number(i));
    ASSERT_EQ(log.entries().size(), 500u);
    EXPECT_EQ(log.entries().front().message, QStringLiteral("2"));
    EXPECT_EQ(log.entries().back().message, QStringLiteral("501"));
    // One signal per entry, including the one that also dropped an entry.
    EXPECT_EQ(changes, 501);
    EXPECT_NE(log.entries()[0].id, log.entries()[1].id);
}

TEST(ScreenshotHistoryLog, TheFirstEntryCreatesAPrivateFileOfOneLine)
{
    const QString path = logPath("first.log");
    ScreenshotHistoryLog log(path);
    log.record(Kind::duplicate, QStringLiteral("Screenshot folder: a.png is already in history"));
    const QByteArray first = test::readFile(path);
    // Two spaces separate the time, the kind in brackets and the message. Only the end is compared
    // here because the time varies; its shape is checked below.
    ASSERT_TRUE(first.endsWith("  [dedupe hit]  Screenshot folder: a.png is already in history\n")) << first.toStdString();
    EXPECT_EQ(first.count('\n'), 1);
    // "yyyy-MM-dd HH:mm:ss.SSS" then the kind.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  \\[")).match(QString::fromUtf8(first)).hasMatch());
    // Masks out the owner's read and write bits, which Qt reports for both the owner and the
    // current user. Anything left would be access for group or others, or an execute bit.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0);

    // A message with a line break spans two lines, unescaped; earlier lines stay.
    log.record(Kind::warning, QStringLiteral("two\nlines"));
    const QByteArray both = test::readFile(path);
    EXPECT_TRUE(both.startsWith(first));
    EXPECT_TRUE(both.endsWith("  [warning]  two\nlines\n"));
}

TEST(ScreenshotHistoryLog, HostedTestRunsWriteNoFileButKeepEverythingElse)
{
    // The variable holds for the whole process, so it is removed again before the normal path is
    // checked.
    qputenv("PIXORANDA_HOSTED_TEST", "1");
    EXPECT_EQ(ScreenshotHistoryLog::defaultFilePath(), std::nullopt);
    qunsetenv("PIXORANDA_HOSTED_TEST");
    ASSERT_TRUE(ScreenshotHistoryLog::defaultFilePath());
    EXPECT_TRUE(ScreenshotHistoryLog::defaultFilePath()->endsWith(QStringLiteral("/Pixoranda/Pixoranda-history.log")));

    ScreenshotHistoryLog hosted(std::nullopt);
    hosted.record(Kind::info, QStringLiteral("kept in memory"));
    EXPECT_EQ(messages(hosted), QStringList { QStringLiteral("kept in memory") });
}

TEST(ScreenshotHistoryLog, PostedAndRecordedEntriesKeepTheirOrder)
{
    ScreenshotHistoryLog& log = ScreenshotHistoryLog::shared();
    // The shared log outlives a single test, so it is emptied here and again at the end.
    log.clear();
    QThread* poster = QThread::create([] {
        for (int i = 0; i < 3; ++i)
            ScreenshotHistoryLog::post(Kind::info, QStringLiteral("posted %1").arg(i));
    });
    // Posting goes through the event loop even from the main thread. That is why this entry ends
    // up behind the recorded one, although it was made first.
    ScreenshotHistoryLog::post(Kind::info, QStringLiteral("posted on main"));
    poster->start();
    // Once the thread has finished, its three entries are queued behind the one from the main
    // thread, which fixes their order. A QThread must also not be deleted while it runs.
    poster->wait();
    delete poster;
    // Recorded directly, so it enters the list before the event loop hands over the posted
    // entries.
    log.record(Kind::paste, QStringLiteral("recorded"));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(log), (QStringList { QStringLiteral("recorded"), QStringLiteral("posted on main"), QStringLiteral("posted 0"),
                                 QStringLiteral("posted 1"), QStringLiteral("posted 2") }));
    log.clear();
}

TEST(ScreenshotHistoryLog, CopyLogJoinsLinesWithoutATrailingLineFeed)
{
    ScreenshotHistoryLog log(std::nullopt);
    EXPECT_EQ(log.copyText(), QString());
    log.record(Kind::info, QStringLiteral("one"));
    // Copied lines carry only the time of day, unlike the file, which has the date as well.
    const QString first = ScreenshotHistoryLog::timeOfDay(log.entries()[0].date) + QStringLiteral("  [info]  one");
    EXPECT_EQ(log.copyText(), first);
    log.record(Kind::pixoranda, QStringLiteral("two"));
    log.record(Kind::mobileCapture, QStringLiteral("three"));
    const QStringList lines = log.copyText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], first);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  [Pixoranda]  two")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("  [mobile capture]  three")));
    // "HH:mm:ss.SSS" is 12 characters long, hence left(12).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(lines[2].left(12)).hasMatch());
}

TEST(ScreenshotHistoryLogView, ShowsCountsCopiesClearsAndRevealsTheFolder)
{
    const QString path = logPath("view.log");
    ScreenshotHistoryLog log(path);
    ScreenshotHistoryLogView view(log, QStringLiteral("/data/Pixoranda/History"));
    QStringList revealed;
    // Replaces the step that would show the folder, so the test can see which one was asked for.
    view.revealFolder = [&](const QString& folder) { revealed << folder; };
    EXPECT_GE(view.minimumWidth(), 640);
    EXPECT_GE(view.minimumHeight(), 360);
    view.resize(640, 360);
    view.show();
    EXPECT_EQ(view.countText(), QStringLiteral("0 entries"));

    // Sixty lines are meant to overflow a window 360 high, so that following the end can be
    // tested. The <, > and & must show as typed, not be taken as markup.
    for (int i = 0; i < 60; ++i)
        log.record(i == 0 ? Kind::warning : Kind::info, QStringLiteral("line <%1> & more").arg(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.countText(), QStringLiteral("60 entries"));
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("line <0> & more")));
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("warning")));
    EXPECT_TRUE(view.isScrolledToEnd());

    button(view, "Copy Log")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log.copyText());
    button(view, "Show History Folder")->click();
    EXPECT_EQ(revealed, QStringList { QStringLiteral("/data/Pixoranda/History") });

    // Read before clearing, to prove that Clear empties the list and the view but leaves the file
    // alone.
    const QByteArray file = test::readFile(path);
    button(view, "Clear")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.countText(), QStringLiteral("0 entries"));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(test::readFile(path), file) << "the file keeps every line";
    log.record(Kind::info, QStringLiteral("after clearing"));
    QCoreApplication::processEvents();
    // The count uses the plural even for one entry.
    EXPECT_EQ(view.countText(), QStringLiteral("1 entries"));
}

TEST(ScreenshotHistoryLogView, AHiddenWindowRebuildsItsListOnlyWhenShownAgain)
{
    const QString path = logPath("hidden.log");
    ScreenshotHistoryLog log(path);
    // Fills the log to its limit of 500, so that each later entry pushes out an old one.
    for (int i = 0; i < 500; ++i)
        log.record(Kind::info, QStringLiteral("before %1").arg(i));
    ScreenshotHistoryLogView view(log, QStringLiteral("/data/Pixoranda/History"));
    view.resize(640, 360);
    view.show();
    QCoreApplication::processEvents();
    auto* list = view.findChild<QTextEdit*>();
    ASSERT_NE(list, nullptr);
    int rebuilds = 0;
    // Connected after the first showing has been laid out, so that work isn't counted.
    QObject::connect(list->document(), &QTextDocument::contentsChanged, [&] { ++rebuilds; });

    view.hide();
    for (int i = 0; i < 20; ++i) {
        log.record(Kind::info, QStringLiteral("while hidden %1").arg(i));
        // Run after every entry, so that an update put off to the event loop would be caught too.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(rebuilds, 0) << "a hidden window lays out no rows";

    view.show();
    QCoreApplication::processEvents();
    // Only more than zero is expected, since one rebuild may change the document several times.
    EXPECT_GT(rebuilds, 0);
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("while hidden 19")));
    // The 20 entries made while hidden pushed out "before 0" to "before 19", so the total stays at
    // 500.
    EXPECT_FALSE(view.shownText().contains(QStringLiteral("before 0")));
    EXPECT_EQ(view.countText(), QStringLiteral("500 entries"));

    // Shown, every entry still lands.
    log.record(Kind::info, QStringLiteral("shown again"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("shown again")));
}
