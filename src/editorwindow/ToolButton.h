#pragma once
#include <QAbstractButton>

namespace pixoranda {

// A button of the tool capsule: its symbol in a 34 × 30 capsule, white on blue while its tool is
// the current one (then it is checked), else dimmed ink on clear. Checking follows the model; a
// click only reports `clicked`.
class ToolButton final : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(const QString& symbol, const QString& label, const QString& letter, QWidget* parent = nullptr);

    void setSelected(bool selected);
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setFrameSize(QSize size);

    // The look both the tool buttons and the arrow's button with its menu share.
    static void paintCapsule(QPainter& painter, const QRectF& frame, bool selected, bool down);
    static QColor ink(bool selected);
    static constexpr int symbolSide = 17;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void nextCheckState() override { }

private:
    QString m_symbol;
    bool m_paintsCapsule = true;
    friend class ArrowToolButton;
};

}
