#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>

namespace pixoranda {

// Plain text wrapped to the widget's width with extra space between its lines, growing to fit
// (QLabel has no line spacing). Outside text is drawn as it is, never read as markup.
class SpacedText final : public QWidget {
    Q_OBJECT
public:
    SpacedText(const QFont& font, const QColor& color, double lineSpacing, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double layOut(double width, QPainter* painter) const;

    QFont m_font;
    QColor m_color;
    double m_lineSpacing;
    QString m_text;
};

}
