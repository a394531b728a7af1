#pragma once
#include <QColor>
#include <QWidget>

class QLabel;

namespace pixoranda {

// A 7-point coloured dot followed by a short 12-point caption, 6 points apart: how a row of the
// settings panes tells whether something is on.
class StatusDot final : public QWidget {
    Q_OBJECT
public:
    StatusDot(const QColor& color, const QString& text, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QString text() const;
    void setStatus(const QColor& color, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QLabel* m_label = nullptr;
};

}
