#pragma once
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QTextEdit;

namespace pixoranda {

class ScreenshotHistoryLog;

// The content of the "Screenshot History Log" window: every entry of the log, oldest at the top,
// with its time, its kind in the kind's colour and its message (selectable, wrapped, never cut),
// and a bar with the count and the buttons "Show History Folder", "Copy Log" and "Clear".
class ScreenshotHistoryLogView final : public QWidget {
    Q_OBJECT
public:
    ScreenshotHistoryLogView(ScreenshotHistoryLog& log, QString historyFolder, QWidget* parent = nullptr);

    // What "Show History Folder" calls with the folder; the file manager by default.
    std::function<void(const QString& folder)> revealFolder;

    QString countText() const;
    QString shownText() const; // the list as plain text
    bool isScrolledToEnd() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void refreshNow();
    void refresh();
    QString rowsHtml() const;

    ScreenshotHistoryLog& m_log;
    QString m_historyFolder;
    QTextEdit* m_list = nullptr;
    QLabel* m_count = nullptr;
    size_t m_shownCount = 0;
    bool m_refreshPending = false;
    // Entries changed while the window was hidden: the list is rebuilt when it is shown again.
    bool m_stale = false;
};

}
