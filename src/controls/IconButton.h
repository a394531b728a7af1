#pragma once
#include <QAbstractButton>
#include <QColor>

namespace pixoranda {

// A plain button that is a symbol, 30 × 26 points by default, clickable over its whole capsule.
// Its help is its tooltip and its accessible name. It takes the keyboard focus only from Tab, so a
// click never takes the keys from a text being typed.
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setSymbolSize(int side);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return QSize(30, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_symbol;
    int m_symbolSide = 15;
    QColor m_color = QColor(0, 0, 0, 217);
};

}
