/*
 * Shows the log as an HTML table in a read-only text view, with a count and three buttons below. A
 * change in the log reaches `scheduleRefresh`, which either marks a hidden view stale or queues
 * one rebuild; `refreshNow` then rebuilds the table and decides where to scroll. `showEvent`
 * catches up on changes missed while hidden. The view keeps a reference to the log, so the log has
 * to outlive it.
 */
#include "history/ScreenshotHistoryLogView.h"

#include "history/ScreenshotHistoryLog.h"
#include "platform/FileManager.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

using Kind = ScreenshotHistoryLog::Kind;

QString kindColor(Kind kind, const QPalette& palette)
{
    switch (kind) {
    case Kind::screenshotFolder:
    case Kind::pixoranda: return QStringLiteral("#248a3d");
    case Kind::duplicate: return QStringLiteral("#c93400");
    case Kind::paste:
    case Kind::mobileCapture: return QStringLiteral("#0040dd");
    case Kind::warning: return QStringLiteral("#d70015");
    case Kind::info: break;
    }
    return palette.color(QPalette::PlaceholderText).name();
}

QFont captionFont(QFont font)
{
    // A 10-point font becomes 8.5 points, and 7 points is the floor: 8 would give 6.8 and is
    // raised to 7. A font sized in pixels reports -1 as its point size and ends up at 7 too.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
    return font;
}

}

ScreenshotHistoryLogView::ScreenshotHistoryLogView(ScreenshotHistoryLog& log, QString historyFolder, QWidget* parent)
    : QWidget(parent)
    , revealFolder(&revealInFileManager)
    , m_log(log)
    , m_historyFolder(std::move(historyFolder))
{
    setMinimumSize(640, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list = new QTextEdit;
    m_list->setReadOnly(true);
    m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(captionFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    column->addWidget(m_list, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    m_count = new QLabel;
    m_count->setFont(captionFont(font()));
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_count->setPalette(secondary);
    bar->addWidget(m_count);
    bar->addStretch(1);
    auto* showFolder = new QPushButton(QStringLiteral("Show History Folder"));
    auto* copyLog = new QPushButton(QStringLiteral("Copy Log"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    for (QPushButton* button : { showFolder, copyLog, clear }) {
        button->setAutoDefault(false);
        bar->addWidget(button);
    }
    column->addLayout(bar);

    // `revealFolder` is public and can be replaced or emptied later, so it is read and tested at
    // the click.
    connect(showFolder, &QPushButton::clicked, this, [this] { if (revealFolder) revealFolder(m_historyFolder); });
    connect(copyLog, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_log.copyText()); });
    connect(clear, &QPushButton::clicked, this, [this] { m_log.clear(); });
    connect(&m_log, &ScreenshotHistoryLog::entriesChanged, this, &ScreenshotHistoryLogView::scheduleRefresh);

    // The starting count is noted here, so the first `refreshNow` compares the log with what is
    // already shown.
    m_shownCount = m_log.entries().size();
    refresh();
}

QString ScreenshotHistoryLogView::countText() const { return m_count->text(); }
QString ScreenshotHistoryLogView::shownText() const { return m_list->toPlainText(); }

// A list short enough to need no scrolling also counts as being at the end, since value and
// maximum are then both 0.
bool ScreenshotHistoryLogView::isScrolledToEnd() const
{
    const QScrollBar* bar = m_list->verticalScrollBar();
    return bar->value() == bar->maximum();
}

void ScreenshotHistoryLogView::scheduleRefresh()
{
    // A hidden window shows nothing: 500 rows laid out for every entry would be wasted.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // A burst of posted lines arrives in one turn of the event loop: lay the list out once for it.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change from here on can queue another one. Visibility
        // is tested again because the window may have been hidden since the timer was set.
        m_refreshPending = false;
        if (isVisible())
            refreshNow();
        else
            m_stale = true;
    });
}

void ScreenshotHistoryLogView::refreshNow()
{
    m_stale = false;
    const size_t count = m_log.entries().size();
    const bool countChanged = count != m_shownCount;
    m_shownCount = count;
    // Read before `refresh`, because `setHtml` replaces the document and the old position is lost
    // with it. If the count changed, the view jumps to the newest entry; otherwise, or when the
    // log is empty, it goes back to this value, which the scroll bar limits to its new range.
    const int kept = m_list->verticalScrollBar()->value();
    refresh();
    QScrollBar* bar = m_list->verticalScrollBar();
    if (countChanged && count > 0)
        bar->setValue(bar->maximum());
    else
        bar->setValue(kept);
}

void ScreenshotHistoryLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refreshNow();
}

void ScreenshotHistoryLogView::refresh()
{
    m_count->setText(QStringLiteral("%1 entries").arg(m_log.entries().size()));
    m_list->setHtml(rowsHtml());
}

QString ScreenshotHistoryLogView::rowsHtml() const
{
    const QString secondary = palette().color(QPalette::PlaceholderText).name();
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=1 width=\"100%\">");
    for (const ScreenshotHistoryLog::Entry& entry : m_log.entries()) {
        const std::string_view raw = rawValue(entry.kind);
        // All five values go into one `arg` call, so a `%1` inside a message stays as typed. Kind
        // and message are HTML-escaped, so `<b>` shows as text, and `pre-wrap` keeps the message's
        // line breaks and runs of spaces.
        html += QStringLiteral("<tr><td style=\"color:%1; padding-right:10px\" nowrap>%2</td>"
                               "<td width=120 style=\"color:%3; font-weight:600; padding-right:10px; font-family:sans-serif\" nowrap>%4</td>"
                               "<td style=\"white-space:pre-wrap\">%5</td></tr>")
                    .arg(secondary, ScreenshotHistoryLog::timeOfDay(entry.date), kindColor(entry.kind, palette()),
                        QString::fromUtf8(raw.data(), qsizetype(raw.size())).toHtmlEscaped(), entry.message.toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

}
