/*
 * Wraps and draws text with a chosen gap between its lines. layOut serves both measuring and
 * painting, so the height given to a layout comes from the same line breaking as the drawing.
 * setText therefore asks for new geometry as well as a repaint.
 */
#include "onboarding/SpacedText.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace pixoranda {

SpacedText::SpacedText(const QFont& font, const QColor& color, double lineSpacing, QWidget* parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
    , m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QString());
}

void SpacedText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

double SpacedText::layOut(double width, QPainter* painter) const
{
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The gap goes before each line but the first: three lines of 20 with a spacing of 4 give
        // 68, not 72.
        if (!first)
            y += m_lineSpacing;
        first = false;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF());
    return y;
}

// Layouts ask with the width they offer, which may be more than the text may take.
int SpacedText::heightForWidth(int width) const { return int(std::ceil(layOut(std::min(width, maximumWidth()), nullptr))); }

QSize SpacedText::sizeHint() const { return { 450, heightForWidth(450) }; }

void SpacedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    // The pen set above colours the text, as the layout itself carries only the font.
    layOut(width(), &painter);
}

}
