#pragma once
#include <QAbstractButton>
#include <QColor>

namespace pixoranda {

// A symbol drawn in one colour, sharp at any pixel ratio, in one of three looks:
// - `capsule`: a plain button 30 × 26 points by default, clickable over its whole capsule, grey
//   while pressed and faded while disabled; its help is its tooltip and its accessible name, and
//   it takes the keyboard focus only from Tab, so a click never takes the keys from a text being
//   typed;
// - `bare`: only the symbol, `side` points square, a little darker while pressed, never focused;
// - `still`: a picture of the symbol that takes no clicks and reads as a graphic, not a button.
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { capsule, bare, still };

    IconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
    IconButton(Look look, const QString& symbol, int side, const QColor& color, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setSymbolSize(int side);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Look m_look = Look::capsule;
    QString m_symbol;
    int m_symbolSide = 15;
    QColor m_color = QColor(0, 0, 0, 217);
};

}
