/*
 * Paints the editing aids of one mark space and works out the area they cover. draw and bounds ask
 * the same helpers which aids are present and where they lie, so what is painted and what gets
 * repainted stay in step; a new aid has to go into both. Nothing is kept between calls: the state
 * comes from the model, and positions go from unit coordinates through the reference rectangle to
 * view points. textFrame turns an open text draft into the frame that draw and bounds both use.
 */
#include "editorwindow/CanvasOverlay.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasAids.h"
#include "editorwindow/CanvasPlacement.h"
#include "editorwindow/DraftPreview.h"
#include "editorwindow/SelectionHandles.h"
#include "model/AnnotationHitTester.h"
#include "model/HexColor.h"
#include "model/QtConversions.h"
#include "model/TextBlock.h"
#include "render/MarkPainter.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pixoranda::CanvasOverlay {

namespace {

using AnnotationHitTester::Handle;

constexpr double draftLineWidth = 1.5;
constexpr double outlineWidth = 1;

bool inSpace(const Annotation& mark, MarkSpace space) { return mark.isOnCanvas() == (space == MarkSpace::canvas); }

// Gives null for no id and for an id that is not in the list. The pointer leads into the model's
// own list, so it must be used before the annotations change.
const Annotation* markWithID(const EditorModel& model, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    const auto found = std::ranges::find(model.annotations(), *id, &Annotation::id);
    return found == model.annotations().end() ? nullptr : &*found;
}

QRectF grown(const Rect& r, double by) { return toQt(r).adjusted(-by, -by, by, by); }

// The selection outline of one mark as paths in view points (each stroked inside its border).
std::vector<QPainterPath> selectionOutlines(const Annotation& mark, Size space, const Rect& reference)
{
    std::vector<QPainterPath> outlines;
    // An arrow gets no outline, but draw still asks for its handles.
    if (mark.kind == AnnotationKind::arrow)
        return outlines;
    if (mark.kind == AnnotationKind::magnifier) {
        Rect lens = mark.frame.standardized();
        // An in-place magnifier has its lens over the source, so the lens is moved centre onto
        // centre: a lens centred at (0.7, 0.5) with its source at (0.3, 0.4) shifts by (-0.4,
        // -0.1).
        if (mark.isInPlaceMagnifier() && mark.source)
            lens = lens.offsetBy(mark.source->midX() - lens.midX(), mark.source->midY() - lens.midY());
        const QRectF lensBox = grown(viewRect(reference, lens), 5);
        const bool rounded = mark.loupe && mark.loupe->shape == LoupeStyle::Shape::rounded;
        // A lens 100 points wide has grown to 110 here. Half of that, less half the line width,
        // gives the circle's radius of 54.5; the rounded shape gets 24.2 - 0.5 = 23.7.
        outlines.push_back(CanvasAids::roundedRect(CanvasAids::insideBorder(lensBox, outlineWidth),
            lensBox.width() * (rounded ? 0.22 : 0.5) - outlineWidth / 2));
        // A lens that lies apart from its source needs a second outline to show which part it
        // magnifies.
        if (mark.source && !mark.isInPlaceMagnifier()) {
            QPainterPath circle;
            circle.addEllipse(CanvasAids::insideBorder(grown(viewRect(reference, *mark.source), 5), outlineWidth));
            outlines.push_back(circle);
        }
        return outlines;
    }
    // The margin is added after mapping to the view, so the gap stays 4 view points whatever the
    // zoom.
    const QRectF box = grown(viewRect(reference, AnnotationHitTester::bounds(mark, space.width, space.height)), 4);
    QPainterPath rect;
    rect.addRect(CanvasAids::insideBorder(box, outlineWidth));
    if (const double degrees = mark.effectiveRotation(); degrees != 0) {
        // QTransform applies the last call first: centre to origin, turn, then back. With the
        // centre at (30, 30) and 90 degrees, the corner (10, 20) becomes (-20, -10), then (10,
        // -20), and ends at (40, 10).
        QTransform turn;
        turn.translate(box.center().x(), box.center().y());
        turn.rotate(degrees);
        turn.translate(-box.center().x(), -box.center().y());
        rect = turn.map(rect);
    }
    outlines.push_back(rect);
    return outlines;
}

std::optional<Rect> draftRectInView(const EditorModel& model, MarkSpace space, const Rect& reference)
{
    // A rectangle without a tool is skipped too, because draw needs the tool to choose the shape.
    if (!model.draftRect() || !model.tool() || model.draftSpace() != space)
        return std::nullopt;
    return viewRect(reference, model.draftRect()->standardized());
}

std::optional<QPainterPath> lineDraftPath(const EditorModel& model, MarkSpace space, const Rect& reference, double zoom)
{
    if (model.draftPoints().size() < 2 || model.draftSpace() != space)
        return std::nullopt;
    DraftPreview::LineDraft draft;
    draft.tool = model.tool();
    draft.curvedArrows = model.curvedArrows();
    // The points stay in unit coordinates here; linePath gets the reference, the space's size and
    // the zoom to place them.
    draft.unitPoints = model.draftPoints();
    draft.reference = reference;
    draft.spaceSize = model.spaceSize(space);
    draft.zoom = zoom;
    draft.strokeWidth = AnnotationRenderer::strokeWidth(model.weight());
    return DraftPreview::linePath(draft);
}

const Annotation* shownSelection(const EditorModel& model, MarkSpace space)
{
    // An open text draft hides the selection's outline and handles in both spaces, not just in its
    // own.
    if (model.textDraft())
        return nullptr;
    const Annotation* mark = markWithID(model, model.selectedID());
    return mark && inSpace(*mark, space) ? mark : nullptr;
}

const Annotation* snapMark(const EditorModel& model, MarkSpace space)
{
    const Annotation* mark = markWithID(model, model.snapMarkID());
    return mark && inSpace(*mark, space) ? mark : nullptr;
}

QPen lineDraftPen(const EditorModel& model, double zoom)
{
    // The line draft has the weight of the chosen stroke, scaled to the view, while a rectangle
    // draft has a thin fixed pen: a stroke of 4 at zoom 0.5 is 2 view points wide.
    QPen pen(toQt(model.currentColor()), AnnotationRenderer::strokeWidth(model.weight()) * zoom, Qt::SolidLine, Qt::RoundCap,
        Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

}

std::optional<CanvasTextFrame> textFrame(const EditorModel& model, MarkSpace space, const Rect& reference, double zoom)
{
    const std::optional<TextDraft>& draft = model.textDraft();
    if (!draft || draft->onCanvas != (space == MarkSpace::canvas))
        return std::nullopt;
    CanvasTextFrame frame;
    frame.zoom = zoom;
    frame.style = draft->style;
    // The palette colour is used both when the style has no hex colour and when its hex string
    // cannot be read.
    const std::optional<Color> hex = draft->style.colorHex ? fromHex(*draft->style.colorHex) : std::nullopt;
    frame.color = toQt(hex.value_or(paletteColor(model.draftColor())));
    const double wrap = model.maxTextWidth(space, draft->point.x);
    // TextBlock counts an empty text as one space and a trailing line break as one more line,
    // and rounds up, as the editor measures.
    const Size text = TextBlock::measure(draft->text, draft->style, wrap);
    // Measured so that the box does not shrink below the placeholder's width around an empty or
    // short text. The height comes from the text alone.
    const Size hint = TextBlock::measure(placeholder, draft->style, wrap);
    frame.wrapWidth = wrap * zoom;
    frame.layoutWidth = (text.width + 2) * zoom;
    const Point anchor = viewPoint(reference, draft->point);
    // With a text 40 wide, a placeholder 60 wide and zoom 2, this is (60 + 2) * 2 = 124, and the
    // box adds 3 points of padding on each side to reach 136. layoutWidth leaves the placeholder
    // out and is 84.
    const double width = (std::max(text.width, hint.width) + 2) * zoom;
    const double height = text.height * zoom;
    frame.content = Rect(anchor.x + 3 * zoom, anchor.y + 2 * zoom, width, height);
    frame.box = Rect(anchor.x, anchor.y, width + 6 * zoom, height + 4 * zoom);
    return frame;
}

void draw(QPainter& painter, const EditorModel& model, MarkSpace space, const Rect& reference, double zoom)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    // Painted first, so the aids that follow lie over the highlight.
    if (const Annotation* snapped = snapMark(model, space))
        CanvasAids::drawHighlightBox(painter, toQt(viewRect(reference, model.markBounds(*snapped))));

    if (const std::optional<Rect> draft = draftRectInView(model, space, reference)) {
        painter.setPen(CanvasAids::pen(toQt(model.currentColor()), draftLineWidth, { 5, 3 }));
        painter.drawPath(DraftPreview::shapePath(model.tool(), *draft, draftLineWidth));
    }

    if (const std::optional<QPainterPath> line = lineDraftPath(model, space, reference, zoom)) {
        painter.setPen(lineDraftPen(model, zoom));
        painter.drawPath(*line);
    }

    if (const Annotation* selected = shownSelection(model, space)) {
        const Size size = model.spaceSize(space);
        painter.setPen(CanvasAids::pen(CanvasAids::accent(), outlineWidth, { 4, 3 }));
        for (const QPainterPath& outline : selectionOutlines(*selected, size, reference))
            painter.drawPath(outline);
        // Handles come after the outline so that its dashes do not run across them.
        for (const Handle& handle : AnnotationHitTester::handles(*selected, size.width, size.height))
            SelectionHandles::draw(painter, handle, reference);
    }

    if (const std::optional<CanvasTextFrame> frame = textFrame(model, space, reference, zoom)) {
        // Typed text is not painted here; the placeholder appears just while the draft is empty,
        // in the text's colour at half strength.
        if (model.textDraft()->text.isEmpty()) {
            QColor hint = frame->color;
            hint.setAlphaF(0.5f);
            // The infinite width keeps the placeholder from wrapping.
            TextBlock::layout(placeholder, frame->style, std::numeric_limits<double>::infinity())
                ->draw(painter, frame->content.origin, fromQt(hint), zoom);
        }
        QColor dashes = CanvasAids::accent();
        dashes.setAlphaF(0.7f);
        painter.setPen(CanvasAids::pen(dashes, 1, { 3, 2 }));
        painter.drawPath(CanvasAids::roundedRect(CanvasAids::insideBorder(toQt(frame->box), 1), 2.5));
    }
    painter.restore();
}

// Follows draw branch by branch with the same conditions. Each margin must cover the pen and
// anything painted beyond the path, or a repaint leaves traces behind.
Rect bounds(const EditorModel& model, MarkSpace space, const Rect& reference, double zoom)
{
    Rect area = Rect::null();
    // The margin goes on before the union, so a rectangle without size, such as a handle's point,
    // still adds an area.
    const auto add = [&](const QRectF& r, double margin) { area = area.united(fromQt(r.adjusted(-margin, -margin, margin, margin))); };
    if (const Annotation* snapped = snapMark(model, space))
        add(toQt(viewRect(reference, model.markBounds(*snapped))), CanvasAids::highlightBoxReach);
    if (const std::optional<Rect> draft = draftRectInView(model, space, reference)) {
        const Rect d = draft->standardized();
        // Besides the rectangle, a centred square on its longer side is covered, for a shape that
        // outgrows the short side. A draft of 100 by 20 at (0, 0) adds the square from (0, -40) to
        // (100, 60).
        const double side = std::max(d.width(), d.height());
        add(toQt(d).united(QRectF(d.midX() - side / 2, d.midY() - side / 2, side, side)), 2);
    }
    // A curve stays within the rectangle of its control points, so that is enough. Half the stroke
    // lies outside the path: a stroke of 4 at zoom 1.5 gives 3, plus 2 to spare.
    if (const std::optional<QPainterPath> line = lineDraftPath(model, space, reference, zoom))
        add(line->controlPointRect(), AnnotationRenderer::strokeWidth(model.weight()) * zoom / 2 + 2);
    if (const Annotation* selected = shownSelection(model, space)) {
        const Size size = model.spaceSize(space);
        // The paths are already turned, so their rectangles cover a rotated mark as well.
        for (const QPainterPath& outline : selectionOutlines(*selected, size, reference))
            add(outline.controlPointRect(), 2);
        for (const Handle& handle : AnnotationHitTester::handles(*selected, size.width, size.height)) {
            const Point c = viewPoint(reference, handle.point);
            add(QRectF(c.x, c.y, 0, 0), SelectionHandles::reach + 1);
        }
    }
    if (const std::optional<CanvasTextFrame> frame = textFrame(model, space, reference, zoom))
        add(toQt(frame->box), 2);
    return area;
}

}
