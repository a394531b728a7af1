#pragma once
#include <QAbstractButton>

namespace pixoranda {

// A text style switch of the text inspector (bold, italic, an alignment …): its symbol on a
// rounded rectangle, 26 × 22 points, white on the accent while on and dark on a faint grey while
// off. Checkable, so assistive technologies read it as a pressed or unpressed button; the whole
// rectangle takes clicks. It takes the keyboard focus only from Tab, so a click never takes the
// keys from a text being typed.
class TextStyleToggle final : public QAbstractButton {
    Q_OBJECT
public:
    TextStyleToggle(const QString& symbol, const QString& name, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    // Shows a state without reporting it.
    void showOn(bool on);
    QSize sizeHint() const override { return QSize(26, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

}
