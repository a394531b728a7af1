#pragma once
#include <QAbstractButton>
#include <QColor>

namespace pixoranda {

// A plain button that is only its symbol: no bezel, a little darker while pressed.
class SymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, int side, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    QColor m_color;
};

}
