#pragma once
#include <QWidget>
#include <functional>

class QLabel;

namespace pixoranda {

class IconButton;

// One transient notice of the editor: a warning symbol, the text (plain, wrapped, at most 460
// points wide with its padding) and a button that dismisses it, on a light rounded card with a
// soft shadow. The shadow lies in `cardMargins` around the card.
class NoticeToast final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumCardWidth = 460;

    NoticeToast(const QString& text, std::function<void()> dismiss, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    static QMargins cardMargins();
    // The widget's size for a card of at most `cardWidth` points.
    QSize sizeForCardWidth(int cardWidth) const;
    IconButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    IconButton* m_dismiss;
};

}
