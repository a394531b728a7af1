#pragma once
#include <QPointer>
#include <QWidget>

namespace pixoranda {

class ScreenshotHistoryController;

// The floating window of the history: a dark rounded panel of 680 × 500 that shows the selected
// screenshot large, a caption, a strip of up to nine thumbnails and the key hints. It takes the
// keyboard while it is up instead of being activated, so the application in front stays active
// and receives the paste; every key goes to the controller and ends here. It draws the
// controller's state and has no controls of its own.
class ScreenshotHistoryPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotHistoryPanel(ScreenshotHistoryController* controller);
    ~ScreenshotHistoryPanel() override;

    void setController(ScreenshotHistoryController* controller);
    // Shows the panel and grabs the keyboard; true when the grab took.
    bool present();
    void dismiss();

    // The key code the controller knows for a Qt key, and the name its log lines use.
    static int keyCode(int qtKey);
    static QString keyName(int qtKey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintEmpty(QPainter& painter, const QRectF& area);
    void paintBrowser(QPainter& painter, const QRectF& area);
    void paintHints(QPainter& painter, const QRectF& bar);
    void modifierKey(QKeyEvent* event);

    QPointer<ScreenshotHistoryController> m_controller;
    bool m_filtering = false;
};

}
