/*
 * Paints two looping onboarding illustrations, a dragged selection with its size label and a click
 * on a small card, for a loop progress p. screenFrame and accessFrame turn p into a few eased
 * numbers, which the paint functions and the moving-part functions both read. What does not depend
 * on p is painted by the Still functions through a CachedLayer, and the rest is drawn over it. The
 * moving-part lists use the same rectangle helpers as the painting, so a change of geometry or
 * stroke width has to suit both.
 */
#include "onboarding/IllustrationPieces.h"
#include "onboarding/OnboardingScenes.h"
#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QPainter>
#include <algorithm>

namespace pixoranda {

namespace {

// The tag of a short white caption, `padding` on each side.
QRectF tagRect(QPointF topLeft, const QString& text, double padding)
{
    // Only the width follows the text. The font must stay the one paintTag draws with, or the
    // caption would no longer match its tag.
    return { topLeft, QSizeF(textWidth(text, brandFont(11, QFont::DemiBold)) + 2 * padding, 20) };
}

// A short white caption on a rounded tag, `padding` on each side.
QRectF paintTag(QPainter& painter, QPointF topLeft, const QString& text, const QColor& fill, double padding)
{
    const QRectF tag = tagRect(topLeft, text, padding);
    painter.fillPath(continuousRoundedRect(tag, 5), fill);
    drawText(painter, tag, text, brandFont(11, QFont::DemiBold), Qt::white);
    return tag;
}

constexpr auto part = &Loop::MovingPart::drawn;
constexpr Pointer pointer { 22 };

// A white capsule with a soft shadow holding a line of ink text.
void paintHintPill(QPainter& painter, const QRectF& pill)
{
    // Draws the shadow and the capsule alone; the callers put the text on it afterwards.
    const QPainterPath shape = capsule(pill);
    paintShadow(painter, shape, { withOpacity(brandInk(), 0.16), 10, { 0, 8 } });
    painter.fillPath(shape, Qt::white);
}

// Screen scene -----------------------------------------------------------------------------------

const QString sizeLabel = QStringLiteral("980 × 560");
constexpr QPointF sizeLabelCorner(150, 136);

// The top left stays fixed while the size grows with drag: 75 by 42 at 0.5, 150 by 84 at 1. The
// floor of 0.1 keeps the rectangle from being empty at drag 0.
QRectF selectionRect(double drag) { return { 70, 46, std::max(150 * drag, 0.1), std::max(84 * drag, 0.1) }; }
// The crosshair's frame: its centre rides the selection's moving corner.
QRectF crosshairRect(double drag) { return { 60 + 150 * drag, 36 + 84 * drag, 20, 20 }; }

const QStringList shortcutKeys { QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Super"), QStringLiteral("4") };

void paintScreenStill(QPainter& painter)
{
    const QRectF card(20, 10, 240, 160);
    ObCard { 22 }.paint(painter, card);
    const QPointF content = card.topLeft() + QPointF(12, 12);
    TrafficDots { 8 }.paint(painter, content);
    const double rowTop = content.y() + 8 + 9;
    // The heights and gaps of the column beside this block, 79 in all. The offsets 15, 56 and 71
    // below are running totals of the same numbers, so they change together.
    const double rowHeight = 8 + 7 + 34 + 7 + 8 + 7 + 8;
    painter.fillPath(continuousRoundedRect(QRectF(content.x(), rowTop, 46, rowHeight), 7), QColor(242, 242, 244));
    const double columnX = content.x() + 46 + 8;
    // 216 is the card's 240 less 12 of padding on both sides; the block of 46 and the gap of 8
    // leave 162.
    const double columnWidth = 216 - 46 - 8;
    Bar { 120, 8, QColor(233, 233, 236) }.paint(painter, { columnX, rowTop }, columnWidth);
    painter.fillPath(continuousRoundedRect(QRectF(columnX, rowTop + 15, columnWidth, 34), 7), QColor(242, 244, 250));
    Bar { 150, 8, QColor(240, 240, 242) }.paint(painter, { columnX, rowTop + 56 }, columnWidth);
    Bar { 100, 8, QColor(240, 240, 242) }.paint(painter, { columnX, rowTop + 71 }, columnWidth);

    // The shortcut pill: the four key caps and "Capture".
    const QFont font = brandFont(12.5, QFont::DemiBold);
    double keysWidth = 0;
    for (const QString& key : shortcutKeys)
        keysWidth += KeyCap { key }.frame().width();
    // Gaps of 3 stand only between the caps, so four caps add 9.
    keysWidth += 3 * (shortcutKeys.size() - 1);
    const QString capture = QStringLiteral("Capture");
    // The width adds up left padding 10, the caps, a gap of 6, the caption and right padding 12.
    // With its top at -8 and a height of 30 the pill straddles the card's top edge at 10.
    const QRectF pill(150, -8, 10 + keysWidth + 6 + textWidth(capture, font) + 12, 30);
    paintHintPill(painter, pill);
    double x = pill.left() + 10;
    for (const QString& key : shortcutKeys) {
        const KeyCap cap { key };
        cap.paint(painter, { x, pill.center().y() - 9 }, brandInk());
        x += cap.frame().width() + 3;
    }
    // The loop leaves x one gap of 3 past the last cap. That is taken back before the gap of 6 is
    // added, which puts the caption where the pill's width expects it.
    drawText(painter, QRectF(x - 3 + 6, pill.top(), pill.right() - 12 - (x - 3 + 6), pill.height()), capture, font,
        brandInk(), Qt::AlignLeft | Qt::AlignVCenter);
}

// Access scene -----------------------------------------------------------------------------------

constexpr QRectF target(28, 50, 102, 50);
const QString hoverLabel = QStringLiteral("Card · Revenue");
// A tag is 20 high, so starting 22 above the target it ends 2 above it, right on the top edge of
// the hover outline, and shares that outline's left edge.
constexpr QPointF hoverLabelCorner(target.left() - 2, target.top() - 22);
constexpr QPointF accessBadgeCorner(target.left() - 14, target.top() - 14);

// Runs from (166, 124) at move 0 to (96, 84) at move 1, which lies inside target.
QPointF accessPointerCorner(double move) { return { 96 + 70 * (1 - move), 84 + 40 * (1 - move) }; }

void paintAccessStill(QPainter& painter)
{
    const QRectF card(10, 14, 250, 136);
    ObCard { 22 }.paint(painter, card);
    const QPointF content = card.topLeft() + QPointF(18, 16);
    Bar { 120, 9, QColor(233, 233, 236) }.paint(painter, content, 214);
    const QColor border(232, 232, 236);
    strokeInside(painter, target, 10, border, 1);
    Bar { 40, 6, QColor(227, 227, 231) }.paint(painter, target.topLeft() + QPointF(10, 9), 0);
    // The text box starts below the small bar: 9 of padding, the bar's 6 and a gap of 9, less 2,
    // so it spans y 72 to 94.
    drawText(painter, QRectF(target.left() + 10, target.top() + 9 + 6 + 9 - 2, target.width() - 20, 22),
        QStringLiteral("$12,480"), brandFont(15, QFont::Bold), brandInk(), Qt::AlignLeft | Qt::AlignVCenter);
    // The second card ends at x 242, which is the content's left edge 28 plus its width 214.
    strokeInside(painter, QRectF(target.right() + 10, target.top(), target.width(), target.height()), 10, border, 1);
    Bar { 170, 8, QColor(240, 240, 242) }.paint(painter, { content.x(), target.bottom() + 11 }, 214);

    const QString hint = QStringLiteral("Just click, no dragging");
    const QFont font = brandFont(12.5, QFont::DemiBold);
    const QRectF pill(122, 148, textWidth(hint, font) + 22, 28);
    paintHintPill(painter, pill);
    drawText(painter, pill, hint, font, brandInk());
}

}

// The order is drag, label, fade, as paintScreenScene unpacks it. fade is a step taken from 1, so
// it falls while the step rises.
ScreenFrame screenFrame(double p) { return { easedStep(p, 0.1, 0.45), easedStep(p, 0.5, 0.08), 1 - easedStep(p, 0.85, 0.1) }; }

AccessFrame accessFrame(double p)
{
    // hover and boxed are each a rising step times a falling one. Both use 0.58, so the hover
    // outline leaves as the box arrives; move the two together.
    return { easedStep(p, 0.08, 0.2), easedStep(p, 0.25, 0.07) * (1 - easedStep(p, 0.58, 0.04)),
        easedStep(p, 0.58, 0.06) * (1 - easedStep(p, 0.92, 0.08)) };
}

// Gives the areas paintScreenScene draws over the still layer at the same p, with their opacities.
// The tag's opacity is label times fade here as it is there.
std::vector<Loop::MovingPart> screenMovingParts(double p)
{
    const ScreenFrame frame = screenFrame(p);
    return {
        // The outer stroke is centred on the edge.
        part(selectionRect(frame.drag).adjusted(-1, -1, 1, 1), frame.fade),
        part(tagRect(sizeLabelCorner, sizeLabel, 7), frame.label * frame.fade),
        // The glyph's white halo stays within the frame.
        part(crosshairRect(frame.drag), 1),
    };
}

// Each outline is united with the tag or badge that appears along with it, since the two share one
// opacity. The margins of 2 and 3 are those of the outlines in paintAccessScene.
std::vector<Loop::MovingPart> accessMovingParts(double p)
{
    const AccessFrame frame = accessFrame(p);
    return {
        part(target.adjusted(-2, -2, 2, 2) | tagRect(hoverLabelCorner, hoverLabel, 7), frame.hover),
        part(target.adjusted(-3, -3, 3, 3) | StepBadge::reach(accessBadgeCorner), frame.boxed),
        part(pointer.reach(accessPointerCorner(frame.move)), 1),
    };
}

void paintScreenScene(QPainter& painter, double p)
{
    const auto [drag, label, fade] = screenFrame(p);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One layer serves every call, so paintScreenStill must not depend on p. The rectangle starts
    // at -30 and so has room for the shortcut pill, which begins above the origin.
    static CachedLayer still;
    still.paint(painter, QRectF(-30, -30, 420, 250), paintScreenStill);

    if (fade > 0) {
        painter.setOpacity(fade);
        const QRectF selection = selectionRect(drag);
        painter.fillRect(selection, withOpacity(brandBlue(), 0.14));
        strokeInside(painter, selection, 0, Qt::white, 1.5);
        // This line is centred on the edge and reaches half a unit past the selection, within the
        // margin of 1 that screenMovingParts adds.
        painter.setPen(QPen(withOpacity(brandBlue(), 0.9), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection);
        if (label > 0) {
            // setOpacity replaces the painter's opacity rather than multiplying it, so fade has to
            // be worked in again.
            painter.setOpacity(label * fade);
            paintTag(painter, sizeLabelCorner, sizeLabel, QColor(0, 0, 0, 166), 7);
        }
    }
    // The crosshair does not fade with the selection, so full opacity is restored first.
    painter.setOpacity(1);
    // The crosshair's centre rides the selection's moving corner; a faint white halo keeps it
    // readable on the blue.
    const QRectF glyph = crosshairRect(drag).adjusted(1.5, 1.5, -1.5, -1.5);
    // The glyph's box is 17 wide; copies shifted by half a unit to each side span 18, inside the
    // frame of 20.
    for (const QPointF& nudge : { QPointF(-0.5, 0), QPointF(0.5, 0), QPointF(0, -0.5), QPointF(0, 0.5) })
        SymbolIcons::paint(painter, glyph.translated(nudge), QStringLiteral("plus"), Qt::white);
    SymbolIcons::paint(painter, glyph, QStringLiteral("plus"), QColor(17, 17, 17));
    painter.restore();
}

void paintAccessScene(QPainter& painter, double p)
{
    const auto [move, hover, boxed] = accessFrame(p);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    static CachedLayer still;
    still.paint(painter, QRectF(-30, -20, 360, 240), paintAccessStill);

    if (hover > 0) {
        painter.setOpacity(hover);
        const QRectF outline = target.adjusted(-2, -2, 2, 2);
        painter.fillPath(continuousRoundedRect(outline, 12), withOpacity(brandBlue(), 0.1));
        strokeInside(painter, outline, 12, brandBlue(), 2);
        paintTag(painter, hoverLabelCorner, hoverLabel, brandBlue(), 7);
    }
    if (boxed > 0) {
        painter.setOpacity(boxed);
        strokeInside(painter, target.adjusted(-3, -3, 3, 3), 13, brandBlue(), 3);
        StepBadge { 1 }.paint(painter, accessBadgeCorner);
    }
    painter.setOpacity(1);
    // Drawn last and at full opacity, so that the pointer stays above the outline, the tag and the
    // badge.
    pointer.paint(painter, accessPointerCorner(move));
    painter.restore();
}

}
