// Step badges and text marks. Every text is laid out and drawn by the shared text helper, so a text
// is drawn in exactly the box it is measured and hit in.
#include "model/FontCatalog.h"
#include "model/QtConversions.h"
#include "model/TextBlock.h"
#include "render/ImageHelpers.h"
#include "render/MarkPainter.h"
#include "render/MarkPainterPasses.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

Size measureText(const QString& text, const TextStyle& style, double wrapWidth)
{
    return TextBlock::measure(text, style, wrapWidth);
}

namespace detail {

namespace {

void drawStep(const Annotation& mark, const Canvas& canvas, QPainter& painter)
{
    const double s = canvas.scale;
    const QPointF c(canvas.width * mark.frame.minX(), canvas.height * mark.frame.minY());
    const QRectF disc(c.x() - 15 * s, c.y() - 15 * s, 30 * s, 30 * s);
    const Color colour = mark.displayColor();

    // The shadow rises towards the top edge of the image.
    paintLayer(painter, disc, Shadow { QColor(0, 0, 0, 64), { 0, -2 * s }, 6 * s }, 1, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
    });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQt(colour));
    painter.drawEllipse(disc.adjusted(2.5 * s, 2.5 * s, -2.5 * s, -2.5 * s));
    painter.restore();

    TextStyle style;
    style.family = systemFontName;
    style.weight = QStringLiteral("Bold");
    style.size = *mark.number <= 9 ? 15 : 13;
    const auto block = TextBlock::layout(QString::number(*mark.number), style, 1e9);
    const Size size = block->size();
    const Color digits = luma(colour) > 0.7 ? Color { 0.1, 0.1, 0.1, 1 } : Color { 1, 1, 1, 1 };
    block->draw(painter, { c.x() - size.width * s / 2, c.y() - size.height * s / 2 }, digits, s);
}

// How far the lines are moved so that the alignment acts within the measured width, where the box
// is hit and framed, rather than within the whole wrap width (which for a text without one reaches
// the image's right edge).
double alignmentShift(const TextStyle& style, double limit, double measuredWidth)
{
    const double spare = std::max(0.0, limit - measuredWidth);
    switch (style.alignment) {
    case TextStyle::Alignment::left:
        return 0;
    case TextStyle::Alignment::center:
        return -spare / 2;
    case TextStyle::Alignment::right:
        return -spare;
    }
    return 0;
}

void drawText(const Annotation& mark, const Canvas& canvas, QPainter& painter)
{
    const double s = canvas.scale;
    const QPointF o(canvas.width * mark.frame.minX(), canvas.height * mark.frame.minY());
    const double available = std::max(40.0, (canvas.width / s) * (1 - mark.frame.minX()) - 10);
    const double limit = mark.wrapWidth ? std::min(available, *mark.wrapWidth) : available;
    const TextStyle style = mark.textStyle.value_or(TextStyle {});
    const Size measured = measureText(*mark.text, style, limit);

    const auto block = TextBlock::layout(*mark.text, style, limit);
    painter.save();
    rotateAbout(painter, { o.x() + (measured.width + 6) * s / 2, o.y() + (measured.height + 4) * s / 2 },
        mark.effectiveRotation());
    const double shift = alignmentShift(style, block->widthLimit(), measured.width);
    block->draw(painter, { o.x() + (3 + shift) * s, o.y() + 2 * s }, mark.textColor(), s);
    painter.restore();
}

}

void drawSteps(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::step && mark.number)
            drawStep(mark, canvas, painter);
}

void drawTexts(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::text && mark.text && !mark.text->isEmpty())
            drawText(mark, canvas, painter);
}

}

}
