/*
 * Paints the intro animation, in which a pointer moves to a tile, clicks it and leaves a numbered
 * box, and the still closing picture. introFrame turns the phase into positions, scales and
 * opacities; paintIntroScene draws from them over a cached window, and introMovingParts reports
 * the areas they cover. Both rely on the same rectangles and on introFrame, so a new or moved
 * piece has to be changed in both.
 */
#include "onboarding/IllustrationPieces.h"
#include "onboarding/OnboardingScenes.h"
#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/PixorandaLogo.h"

#include <QPainter>

namespace pixoranda {

namespace {

// The rectangles below are placed by hand around the first tile, which covers x 62 to 128.7 and y
// 65 to 109. The outline lies just outside it, the click box 3 points outside the outline, and the
// badge is centred on the box's top-left corner, (57, 60). Moving the card or the tile means
// moving them all.
constexpr QRectF windowCard(50, 40, 240, 140);
constexpr double tileWidth = (216 - 2 * 8) / 3.0; // three tiles share the row
constexpr QRectF hoverOutline(60, 63, 72, 48);
constexpr QRectF clickBox(57, 60, 78, 54);
constexpr QRectF ripple(82, 74, 30, 30);
constexpr QRectF stepBadge(46, 49, 22, 22);
constexpr Pointer pointer { 22 };

// Goes in a straight line from (246, 180) at 0 to (96, 88) at 1, where the arrow's tip comes
// within 2 points of the ripple's centre. Halfway it is at (171, 134).
QPointF pointerCorner(double move) { return { 96 + 150 * (1 - move), 88 + 92 * (1 - move) }; }

// Scales while `centre` stays in place. It changes the painter's transform for good, so callers
// wrap it in save and restore. scaledAbout is the same mapping for a rectangle and must match it.
void scaleAbout(QPainter& painter, QPointF centre, double scale)
{
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

// `rect` as it lies once the painter is scaled about `centre`.
QRectF scaledAbout(const QRectF& rect, QPointF centre, double scale)
{
    return { centre + (rect.topLeft() - centre) * scale, rect.size() * scale };
}

// `w1` and `w2` are fractions of 56 points, so 0.8 gives a bar of 44.8. The bars have their own
// width, which is why the offered width is 0.
void paintTile(QPainter& painter, double x, double w1, double w2, const QColor& value)
{
    const QRectF tile(x, 65, tileWidth, 44);
    Bar { w1 * 56, 5, QColor(227, 227, 231) }.paint(painter, tile.topLeft() + QPointF(7, 7), 0);
    Bar { w2 * 56, 9, value }.paint(painter, tile.topLeft() + QPointF(7, 7 + 5 + 8), 0);
    strokeInside(painter, tile, 8, QColor(236, 236, 239), 1);
}

// The dashboard window: title-bar dots, three tiles, a line chart with its legend.
void paintWindowCard(QPainter& painter)
{
    const QPainterPath card = continuousRoundedRect(windowCard, 12);
    paintShadow(painter, card, { withOpacity(QColor(30, 40, 90), 0.22), 16, { 0, 14 } });
    painter.fillPath(card, Qt::white);
    strokeInside(painter, windowCard, 12, QColor(0, 0, 0, 20), 0.5);

    const QPointF content = windowCard.topLeft() + QPointF(12, 10);
    TrafficDots { 6 }.paint(painter, content);
    paintTile(painter, content.x(), 0.6, 0.8, brandInk());
    paintTile(painter, content.x() + tileWidth + 8, 0.5, 0.6, QColor(201, 203, 209));
    paintTile(painter, content.x() + 2 * (tileWidth + 8), 0.55, 0.7, QColor(201, 203, 209));

    const QPointF chart(content.x(), 118);
    QPainterPath line;
    const QPointF points[] = { { 2, 46 }, { 22, 40 }, { 42, 42 }, { 62, 30 }, { 82, 32 }, { 102, 18 }, { 122, 14 }, { 138, 4 } };
    line.moveTo(chart + points[0]);
    for (const QPointF& point : points)
        line.lineTo(chart + point);
    QPen pen(brandBlue(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);

    const double legendX = chart.x() + 140 + 8;
    // The legend takes what the 140-point chart and an 8-point gap leave of the 216-point content:
    // 68 points. Only the first bar fills it.
    const double legendWidth = content.x() + 216 - legendX;
    Bar { std::nullopt, 5, QColor(227, 227, 231) }.paint(painter, { legendX, 122 }, legendWidth);
    Bar { 50, 5, QColor(236, 236, 239) }.paint(painter, { legendX, 133 }, legendWidth);
    Bar { 38, 5, QColor(236, 236, 239) }.paint(painter, { legendX, 144 }, legendWidth);
}

}

// The timeline, in fractions of a cycle: the pointer travels from 0.06 to 0.24, the outline shows
// until 0.38, the ripple runs from 0.33 to 0.44, the box lands by 0.40 and the badge by 0.44. A
// rising step times one minus a later step makes a fade in and out. From 0.96 on, only the pointer
// is still visible.
IntroFrame introFrame(double p)
{
    return {
        .move = easedStep(p, 0.06, 0.18),
        .hover = easedStep(p, 0.24, 0.04) * (1 - easedStep(p, 0.34, 0.04)),
        .rippleScale = 0.4 + easedStep(p, 0.33, 0.11),
        .rippleOpacity = easedStep(p, 0.33, 0.03) * (1 - easedStep(p, 0.36, 0.08)),
        .boxScale = 1.08 - 0.08 * easedStep(p, 0.34, 0.06),
        .boxOpacity = easedStep(p, 0.34, 0.06) * (1 - easedStep(p, 0.9, 0.06)),
        .badgeScale = 0.4 + 0.6 * easedStep(p, 0.38, 0.06),
        .badgeOpacity = easedStep(p, 0.38, 0.06) * (1 - easedStep(p, 0.9, 0.06)),
    };
}

// The badge and pointer use reach, because their shadows go beyond their frames.
std::vector<Loop::MovingPart> introMovingParts(double p)
{
    const IntroFrame frame = introFrame(p);
    constexpr auto part = &Loop::MovingPart::drawn;
    return {
        part(hoverOutline, frame.hover),
        part(scaledAbout(clickBox, clickBox.center(), frame.boxScale), frame.boxOpacity),
        part(scaledAbout(ripple, ripple.center(), frame.rippleScale), frame.rippleOpacity),
        part(scaledAbout(StepBadge::reach(stepBadge.topLeft()), stepBadge.center(), frame.badgeScale), frame.badgeOpacity),
        part(pointer.reach(pointerCorner(frame.move)), 1),
    };
}

void paintIntroScene(QPainter& painter, double p)
{
    // The names are bound by position, so they have to follow the order of IntroFrame's fields;
    // reordering those would swap values without an error.
    const auto [m, hover, rippleScale, rippleOpacity, boxScale, boxOpacity, badgeScale, badgeOpacity] = introFrame(p);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    static CachedLayer still;
    // There is more room below than at the sides because the shadow falls 14 points down.
    still.paint(painter, windowCard.adjusted(-30, -30, 30, 50), paintWindowCard);

    if (hover > 0) {
        painter.setOpacity(hover);
        painter.fillPath(continuousRoundedRect(hoverOutline, 9), withOpacity(brandBlue(), 0.1));
        strokeInside(painter, hoverOutline, 9, brandBlue(), 2);
    }
    if (boxOpacity > 0) {
        painter.save();
        painter.setOpacity(boxOpacity);
        scaleAbout(painter, clickBox.center(), boxScale);
        strokeInside(painter, clickBox, 11, brandBlue(), 3);
        painter.restore();
    }
    if (rippleOpacity > 0) {
        painter.save();
        painter.setOpacity(rippleOpacity);
        scaleAbout(painter, ripple.center(), rippleScale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(brandBlue(), 0.18));
        painter.drawEllipse(ripple);
        strokeInside(painter, ripple, 15, brandBlue(), 2.5);
        painter.restore();
    }
    if (badgeOpacity > 0) {
        painter.save();
        painter.setOpacity(badgeOpacity);
        scaleAbout(painter, stepBadge.center(), badgeScale);
        StepBadge { 1 }.paint(painter, stepBadge.topLeft());
        painter.restore();
    }
    // The hover block sets the opacity without a save, so it is reset here; otherwise the pointer
    // would fade along with the outline.
    painter.setOpacity(1);
    pointer.paint(painter, pointerCorner(m));
    painter.restore();
}

void paintDoneScene(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, 132, 132);
    ObCard { 32 }.paint(painter, card);
    paintPixorandaLogo(painter, QRectF(23, 23, 86, 86));
    // Aligned to the card's bottom-right corner, then moved 10 points further out.
    const QRectF badge(card.right() - 40 + 10, card.bottom() - 40 + 10, 40, 40);
    // The pen is centred on the edge, so the ring reaches 2 points beyond the disc and sets it off
    // from the card.
    painter.setPen(QPen(QColor(246, 247, 250), 4));
    painter.setBrush(brandGreen());
    painter.drawEllipse(badge);
    SymbolIcons::paint(painter, badge.adjusted(11.5, 11.5, -11.5, -11.5), QStringLiteral("checkmark"), Qt::white);
    painter.restore();
}

}
