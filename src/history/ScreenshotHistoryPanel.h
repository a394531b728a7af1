#pragma once
#include "history/RoundedRectShadow.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QKeyEvent;

namespace pixoranda {

class ScreenshotHistoryController;

// The floating window of the history: a dark rounded panel of 680 × 500 that shows the selected
// screenshot large, a caption, a strip of up to nine thumbnails and the key hints. It takes the
// keyboard while it is up instead of being activated, so the application in front stays active
// and receives the paste. It draws the controller's state and has no controls of its own: keys and
// modifier changes go to the hooks the controller sets.
class ScreenshotHistoryPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotHistoryPanel(ScreenshotHistoryController* controller);
    ~ScreenshotHistoryPanel() override;

    // Asked for every key press other than a modifier's; true means handled, and the key ends here.
    // Without a hook, or when it answers false, the key goes on to the normal handling.
    std::function<bool(const QKeyEvent& event)> onKeyDown;
    // Told of every modifier key going down or up (the event's own flags); the event then goes on
    // to the normal handling.
    std::function<void(Qt::KeyboardModifiers modifiers)> onFlagsChanged;

    // Shows the panel and grabs the keyboard; true when the grab took.
    bool present();
    void dismiss();

    // The key code the controller knows for a Qt key, and the name its log lines use.
    static int keyCode(int qtKey);
    static QString keyName(int qtKey);
    static bool isModifierKey(int qtKey);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Where the parts of the view go for the controller's present state.
    struct Layout {
        QRectF area, hints, row, preview, caption, strip;
        bool empty = true;
        bool captioned = false;
    };
    Layout layout() const;
    void placeChevrons();
    void paintEmpty(QPainter& painter, const Layout& layout);
    void paintBrowser(QPainter& painter, const Layout& layout);
    void paintPreview(QPainter& painter, const Layout& layout);
    void paintCaption(QPainter& painter, const Layout& layout);
    void paintStrip(QPainter& painter, const Layout& layout);
    void paintHints(QPainter& painter, const QRectF& bar);
    // The large thumbnail scaled to `size` device pixels with its corners rounded, made once per
    // picture while the panel is up.
    const QImage& roundedPreview(const QString& key, const QImage& large, QSize size, qreal ratio);

    QPointer<ScreenshotHistoryController> m_controller;
    RoundedRectShadow m_previewShadow;
    std::map<QString, QImage> m_previews;
};

}
