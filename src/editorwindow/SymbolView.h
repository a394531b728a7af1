#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace pixoranda {

// One symbol drawn in one colour, `side` points square, sharp at any pixel ratio.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int side, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    QColor m_color;
};

}
