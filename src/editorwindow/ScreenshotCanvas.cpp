/*
 * Shows the shot on its backdrop with shadows, device frame, marks and editing aids, and repaints
 * as little as it can. Signals of the model and its live state first update the layout; then a
 * snapshot of what is drawn is compared with the last one to choose between the whole view, a few
 * areas or the moving aids. Painting goes from back to front and takes its bitmaps from a layer
 * cache, which stretches old ones while size or zoom is changing. State that is drawn has to be
 * part of a snapshot, the placement or the moving bounds, or changing it repaints nothing.
 */
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasAids.h"
#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/CanvasOverlay.h"
#include "model/QtConversions.h"
#include "platform/PainterRatio.h"
#include "render/MarkBounds.h"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <ranges>
#include <utility>

namespace pixoranda {

namespace {

// How far outside the view the shot's cached bitmap reaches, so a short pan is a blit.
constexpr double shotMargin = 256;
// Repaints of up to this many boxes apart are painted box by box.
constexpr int maxSeparateAreas = 8;

// The second control point already sits at full height, so the glide sets off at once and slows
// into its end.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

Rect interpolated(const Rect& a, const Rect& b, double t)
{
    return { a.minX() + (b.minX() - a.minX()) * t, a.minY() + (b.minY() - a.minY()) * t,
        a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t };
}

// A null rectangle stays null, so an absent box gains no area that would then be joined into a
// repaint.
Rect grownBy(const Rect& r, double by) { return r.isNull() ? r : Rect(r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by); }

// An absent picture and a null one both give 0, which the comparisons read as no layer.
qint64 keyOf(const std::optional<QImage>& image) { return image ? image->cacheKey() : 0; }

// The whole points of a rounded rectangle that its antialiased edge does not reach: the rectangle
// less its corners, a point in from each side.
QRegion wholeInside(const QRectF& rect, double radius)
{
    // Rounds inwards, so a point covered only in part is left out; a rectangle with no whole point
    // gives an empty one.
    const auto inner = [](const QRectF& r) {
        const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
        const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
        return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
    };
    // Two overlapping rectangles leave out the corners. For 100 × 50 at the origin with radius 10,
    // r is 11: one covers x 11 to 89 and y 1 to 49, the other x 1 to 99 and y 11 to 39.
    const double r = std::max(radius, 0.0) + 1;
    return QRegion(inner(rect.adjusted(r, 1, -r, -1))) | QRegion(inner(rect.adjusted(1, r, -1, -r)));
}

}

ScreenshotCanvas::ScreenshotCanvas(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Qt no longer clears the widget before a paint, so paintArea has to fill all of the area it
    // is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Screenshot"));
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    // Runs once size and zoom have rested. It ends the stretching of old bitmaps and drops the
    // provisional shot, so the full repaint asks for bitmaps that fit the size now shown.
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_cache.setSettling(false);
        m_cache.dropProvisionalShot();
        m_tiltStale = true;
        updateAll();
    });
    m_glide.setDuration(hoverGlideMs);
    m_glide.setEasingCurve(easeOut());
    m_glide.setStartValue(0.0);
    m_glide.setEndValue(1.0);
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Taken before m_glideProgress moves on, because hoverBox reads it: the box's old place
        // has to be painted over as well as its new one.
        const Rect before = grownBy(hoverBox().value_or(Rect::null()), CanvasAids::highlightBoxReach);
        m_glideProgress = value.toDouble();
        updateArea(shownOnScreen(before.united(grownBy(hoverBox().value_or(Rect::null()), CanvasAids::highlightBoxReach))));
    });
    // Seeded from the model, so the first change signal is compared with the state at construction
    // and a box already hovered does not glide in.
    m_observedPointerOver = model.pointerOverAnnotation();
    m_observedTextDraft = model.textDraft().has_value();
    m_hoverTo = model.hovered() ? std::optional(model.hovered()->frame) : std::nullopt;
    connect(&model, &EditorModel::changed, this, &ScreenshotCanvas::modelChanged);
    connect(&model.live(), &LiveCanvasState::changed, this, &ScreenshotCanvas::liveChanged);
    // The placement has to exist before movingBounds reads it below.
    relayout();
    m_scene = currentScene();
    m_liveScene = currentLiveScene();
    m_movingBounds = movingBounds();
}

ScreenshotCanvas::~ScreenshotCanvas() = default;

// Layout and observation

bool ScreenshotCanvas::relayout()
{
    // Works out the placement anew and returns whether it differs from the last one, which the
    // callers take as the sign to repaint everything. m_layoutSize is also what paintEvent checks
    // to notice a size that has not been laid out yet.
    const bool resized = m_layoutSize != size();
    m_layoutSize = size();
    CanvasPlacement placement = CanvasPlacement::make(CanvasPlacementInputs::of(m_model, fromQt(QSizeF(size()))));
    const bool changed = !(placement == m_placement);
    // A zoom or size that changes keeps stretching the last bitmaps until it rests for a moment.
    if (m_laidOut && (resized || placement.zoomScale != m_placement.zoomScale)) {
        m_cache.setSettling(true);
        m_settle.start();
    }
    // The first layout has no earlier bitmaps to stretch, so it passes the check above without
    // starting the timer.
    m_laidOut = true;
    m_placement = std::move(placement);
    // Reported when it changes (and first of all), so the zoom commands know the fitting scale.
    if (m_reportedFit != m_placement.fitScale) {
        // Stored before the model is told: should setFitScale signal a change at once, the
        // relayout this causes finds the value already reported and does not report it again.
        m_reportedFit = m_placement.fitScale;
        m_model.setFitScale(m_placement.fitScale);
    }
    syncTextFrame();
    return changed;
}

void ScreenshotCanvas::syncTextFrame()
{
    // A text draft lies either on the shot or on the canvas. The shot is asked first, and each
    // space brings its own rectangle and scale.
    std::optional<CanvasTextFrame> frame = CanvasOverlay::textFrame(m_model, MarkSpace::shot, m_placement.fullImageRect, m_placement.shotScale);
    if (!frame)
        frame = CanvasOverlay::textFrame(m_model, MarkSpace::canvas, m_placement.canvasRect, m_placement.zoomScale);
    // The field also follows text changes that leave the frame as it was.
    const bool changed = frame != m_textFrame;
    m_textFrame = std::move(frame);
    syncTextField();
    if (changed)
        emit textFrameChanged();
}

// Chooses the smallest repaint it can prove enough. A moved placement repaints everything, a
// changed scene the areas that can be worked out or else everything, and an unchanged scene only
// the aids.
void ScreenshotCanvas::modelChanged()
{
    const bool moved = relayout();
    Scene scene = currentScene();
    const bool sceneChanged = !m_scene || !(scene == *m_scene);
    // Kept from before syncHover, so the place the aids leave is painted as well as the one they
    // move to.
    const Rect before = m_movingBounds;
    syncHover();
    m_movingBounds = movingBounds();
    if (moved || sceneChanged) {
        // Shot marks edited in place change part of the picture: that part and the aids before and
        // after are painted again.
        std::optional<QRegion> edited;
        // Not while tilted, where the shot is painted from one bitmap that has to be made again as
        // a whole, nor while a drag's picture stands in for the shown one.
        if (!moved && m_scene && !m_placement.isTilted() && !m_model.live().rendered()) {
            // With marks and picture set back to the old values, any difference that is left means
            // something else changed too, and the partial repaint is off.
            Scene same = scene;
            same.marks = m_scene->marks;
            same.picture = m_scene->picture;
            if (same == *m_scene)
                edited = m_model.shotRenderCache().changedBetween(m_scene->picture, scene.picture);
        }
        std::optional<QRegion> repaint;
        if (edited)
            repaint = CanvasLayerCache::shownArea(m_model.shownShot().size(), *edited, m_placement);
        else if (!moved && m_scene)
            repaint = canvasMarksRepaint(*m_scene, scene);
        m_scene = std::move(scene);
        // An empty region still counts as an answer and leaves just the aids to paint; only a
        // missing value leads to the full repaint.
        if (repaint) {
            for (const QRect& area : *repaint)
                updateArea(fromQt(QRectF(area)));
            updateArea(before);
            updateArea(m_movingBounds);
        } else {
            // The tilted bitmap holds the shot as it was, so it is stale once the picture or the
            // placement has changed.
            m_tiltStale = true;
            updateAll();
        }
    } else {
        // Apart: the old and the new hover box may lie far from each other.
        updateArea(before);
        updateArea(m_movingBounds);
    }
    observeCursorInputs();
}

void ScreenshotCanvas::liveChanged()
{
    // A dragged shot moves the placement through the live state alone.
    const bool moved = relayout();
    LiveScene live = currentLiveScene();
    const Rect before = m_movingBounds;
    m_movingBounds = movingBounds();
    // A drag picture that appears, changes or goes alters the shot itself and costs a full
    // repaint. A sprite that merely moves costs its old and its new place.
    const bool newPicture = !m_liveScene || live.picture != m_liveScene->picture;
    if (moved || newPicture) {
        m_tiltStale = true;
        m_liveScene = std::move(live);
        updateAll();
        return;
    }
    m_liveScene = std::move(live);
    updateArea(before.united(m_movingBounds));
}

void ScreenshotCanvas::syncHover()
{
    const std::optional<Rect> target = m_model.hovered() ? std::optional(m_model.hovered()->frame) : std::nullopt;
    if (target == m_hoverTo)
        return;
    // A box that appears or goes does so at once: a glide needs both a start and an end.
    if (!target || !m_hoverTo) {
        m_glide.stop();
        m_hoverFrom.reset();
        m_hoverTo = target;
        m_glideProgress = 1;
        return;
    }
    // From wherever the box is now, so a glide interrupted by the next element goes on smoothly.
    const Rect from = m_hoverFrom && m_glide.state() == QAbstractAnimation::Running
        ? interpolated(*m_hoverFrom, *m_hoverTo, m_glideProgress)
        : *m_hoverTo;
    // Stored only now, since the lines above still read the old values. Halfway from x 100 to x
    // 200, a next element at x 300 makes the box glide from 150 to 300.
    m_hoverFrom = from;
    m_hoverTo = target;
    m_glideProgress = 0;
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    m_glide.stop();
    m_glide.start();
    // The box glides over to the new element: it is repainted as the old and the new box at once.
    updateArea(shownOnScreen(grownBy(viewRect(m_placement.fullImageRect, *target), CanvasAids::highlightBoxReach)));
}

std::optional<Rect> ScreenshotCanvas::hoverBox() const
{
    if (!m_hoverTo)
        return std::nullopt;
    // Interpolating the model's frames and mapping the result to the view afterwards keeps a
    // gliding box in place over the shot when the placement changes during the glide.
    const Rect unit = m_hoverFrom && m_glideProgress < 1 ? interpolated(*m_hoverFrom, *m_hoverTo, m_glideProgress) : *m_hoverTo;
    return viewRect(m_placement.fullImageRect, unit);
}

void ScreenshotCanvas::observeCursorInputs()
{
    // modelChanged comes here on each signal, so the cursor is touched only when one of its two
    // inputs differs from last time.
    const bool over = m_model.pointerOverAnnotation();
    const bool draft = m_model.textDraft().has_value();
    if (over == m_observedPointerOver && draft == m_observedTextDraft)
        return;
    m_observedPointerOver = over;
    m_observedTextDraft = draft;
    updateCursor();
}

// Shows the open hand over an annotation, except while a text draft is open. The flag records that
// the hand was set here, so only that cursor is taken back and one set elsewhere stays.
void ScreenshotCanvas::updateCursor()
{
    if (m_model.pointerOverAnnotation() && !m_model.textDraft()) {
        if (!m_handCursorPushed) {
            setCursor(Qt::OpenHandCursor);
            m_handCursorPushed = true;
        }
        return;
    }
    if (m_handCursorPushed) {
        unsetCursor();
        m_handCursorPushed = false;
    }
}

// A snapshot of what the paint takes from the model outside a drag. Pictures go in as cache keys,
// which change with a picture's content, so comparing two scenes reads no pixels. Placement, hover
// box and drag are left out because relayout, movingBounds and the live scene follow them.
ScreenshotCanvas::Scene ScreenshotCanvas::currentScene() const
{
    Scene scene;
    scene.picture = m_model.shownShot().cacheKey();
    const AnnotationRenderer::CanvasLayers& layers = m_model.canvasLayers();
    scene.layers[0] = keyOf(layers.under);
    scene.layers[1] = keyOf(layers.highlights);
    scene.layers[2] = keyOf(layers.marks);
    if (m_model.canvasLayersKey())
        scene.layerMarks = m_model.canvasLayersKey()->marks;
    if (m_model.canvasRender()) {
        scene.layerPixels = m_model.canvasRender()->pixels;
        scene.layerScale = m_model.canvasRender()->scale;
    }
    scene.marks = m_model.annotations();
    scene.selectedID = m_model.selectedID();
    scene.snapMarkID = m_model.snapMarkID();
    scene.shotSelected = m_model.shotSelected();
    scene.textDraftOpen = m_model.textDraft().has_value();
    scene.tool = m_model.tool();
    scene.weight = m_model.weight();
    scene.color = m_model.currentColor();
    scene.curvedArrows = m_model.curvedArrows();
    scene.draftRect = m_model.draftRect();
    scene.draftPoints = m_model.draftPoints();
    scene.draftSpace = m_model.draftSpace();
    scene.style = m_model.style();
    return scene;
}

// Finds the part of the view that a change of canvas marks alters. It rules out, one after the
// other, the changes it cannot bound and returns no value for them, so the caller paints
// everything. An empty region means that the layers look as they did.
std::optional<QRegion> ScreenshotCanvas::canvasMarksRepaint(const Scene& before, const Scene& now) const
{
    // Only the marks, the selection and the under layer may differ.
    Scene same = now;
    same.marks = before.marks;
    same.selectedID = before.selectedID;
    same.layers[0] = before.layers[0];
    same.layerMarks = before.layerMarks;
    same.layerPixels = before.layerPixels;
    same.layerScale = before.layerScale;
    // The highlight layer and the mark layer were not set back above, so a new key in either of
    // them ends here.
    if (!(same == before))
        return std::nullopt;
    // Layers shown before at another size: all of them change. (The first layers drawn set a size.)
    const bool shownLayers = before.layers[0] || before.layers[1] || before.layers[2];
    if (shownLayers && (before.layerPixels != now.layerPixels || before.layerScale != now.layerScale))
        return std::nullopt;
    // The shot's marks are those it had, and so are the canvas's highlights, whose multiplied
    // layer is drawn only where they lie.
    const auto kept = [&](auto predicate) {
        // The order counts as well: two marks of one group that swap places make the lists
        // unequal.
        return std::ranges::equal(before.marks | std::views::filter(predicate), now.marks | std::views::filter(predicate));
    };
    if (!kept([](const Annotation& m) { return !m.isOnCanvas(); })
        || !kept([](const Annotation& m) { return m.isOnCanvas() && m.kind == AnnotationKind::highlight; }))
        return std::nullopt;
    if (now.layers[0] == before.layers[0])
        return QRegion(); // the layers show what they showed: only the aids move
    // An under layer drawn again with pictures put on top of those it had changes where they lie.
    if (!before.layerMarks || !now.layerMarks || !AnnotationRenderer::addsPicturesOnTop(*before.layerMarks, *now.layerMarks)
        || now.layerPixels.isEmpty() || !(now.layerScale > 0))
        return std::nullopt;
    const Rect& canvas = m_placement.canvasRect;
    // Mark bounds come in layer pixels and are scaled to the view per axis. With a canvas 800 wide
    // and a layer of 1600, kx is 0.5: a mark at pixel 400, 200 wide, covers 198 to 302 from the
    // canvas's left edge, the reach of 2 included.
    const double kx = canvas.width() / now.layerPixels.width(), ky = canvas.height() / now.layerPixels.height();
    // The layer is shown scaled to the view, whose pixels read their neighbours.
    const double reach = 2;
    QRegion area;
    // Skipping as many marks as there were before leaves the added ones. This relies on
    // addsPicturesOnTop having accepted the two lists above.
    for (const Annotation& mark : *now.layerMarks | std::views::drop(before.layerMarks->size())) {
        const Rect pixels = AnnotationRenderer::markBounds(mark, now.layerPixels.width(), now.layerPixels.height(), now.layerScale);
        area |= QRectF(canvas.minX() + pixels.minX() * kx - reach, canvas.minY() + pixels.minY() * ky - reach,
            pixels.width() * kx + 2 * reach, pixels.height() * ky + 2 * reach)
                    .toAlignedRect();
    }
    return area;
}

// The drag's counterpart of currentScene. liveChanged decides by its picture key alone; where the
// sprites lie reaches the repaint through movingBounds.
ScreenshotCanvas::LiveScene ScreenshotCanvas::currentLiveScene() const
{
    const LiveCanvasState& live = m_model.live();
    LiveScene scene;
    scene.picture = keyOf(live.rendered());
    if (live.sprite()) {
        scene.sprite = live.sprite()->frame;
        scene.spriteImage = live.sprite()->image.cacheKey();
    }
    if (live.canvasSprite()) {
        scene.canvasSprite = live.canvasSprite()->frame;
        scene.canvasSpriteImage = live.canvasSprite()->image.cacheKey();
    }
    scene.multiplies = live.canvasSpriteMultiplies();
    return scene;
}

// The area that can change without a new scene: aids, drag sprites and the hover box. Callers keep
// the last result and repaint it along with the new one, which clears the aids from their old
// place. Whatever paintShotAids or the canvas overlay draws has to be covered here, or a move
// leaves traces.
Rect ScreenshotCanvas::movingBounds() const
{
    const CanvasPlacement& p = m_placement;
    Rect shot = CanvasOverlay::bounds(m_model, MarkSpace::shot, p.fullImageRect, p.shotScale);
    const LiveCanvasState& live = m_model.live();
    if (live.sprite())
        shot = shot.united(grownBy(viewRect(p.fullImageRect, live.sprite()->frame), 1));
    if (const std::optional<Rect> box = hoverBox())
        shot = shot.united(grownBy(*box, CanvasAids::highlightBoxReach));
    // Only the shot's side follows the tilt, so it is projected before the canvas's own areas are
    // joined to it.
    Rect area = shownOnScreen(shot);
    if (p.backgroundOn)
        area = area.united(CanvasOverlay::bounds(m_model, MarkSpace::canvas, p.canvasRect, p.zoomScale));
    // The canvas sprite counts only with a background, because paintArea draws the canvas layers
    // only then.
    if (live.canvasSprite() && p.backgroundOn)
        area = area.united(grownBy(viewRect(p.canvasRect, live.canvasSprite()->frame), 1));
    return area;
}

Rect ScreenshotCanvas::shownOnScreen(const Rect& shotArea) const
{
    if (shotArea.isNull() || !m_placement.isTilted())
        return shotArea;
    // mapRect gives the bounding rectangle of the tilted shape, so the area may be larger than
    // what is drawn there but does not cut it off.
    return grownBy(fromQt(m_placement.projectionTransform().mapRect(toQt(shotArea))), 1);
}

void ScreenshotCanvas::updateArea(const Rect& area)
{
    if (area.isNull() || area.isEmpty())
        return;
    const Rect a = area.standardized();
    // Rounds outwards and adds a point on each side for antialiased edges, then stays inside the
    // widget: 10.4 to 20.2 becomes 9 to 22.
    const QRect pixels = QRectF(a.minX(), a.minY(), a.width(), a.height()).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
    m_requested += pixels;
    update(pixels);
}

void ScreenshotCanvas::updateAll()
{
    m_requested = rect();
    update();
}

// Hands out the area asked for since the last call and starts again from empty. Repaints go
// through updateArea or updateAll so that this record agrees with what Qt was asked for.
QRegion ScreenshotCanvas::takeRequestedRepaint()
{
    return std::exchange(m_requested, QRegion());
}

void ScreenshotCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    m_tiltStale = true;
    m_movingBounds = movingBounds();
    // Qt repaints a resized widget by itself, so the area is only recorded here.
    m_requested = rect();
    prepareLayers();
}

// Tells the cache ahead of the paint what that paint will ask for. The shot's source comes from
// shotSource in both places, and device and ratio are chosen the same way, so that what is
// prepared fits what is drawn.
void ScreenshotCanvas::prepareLayers()
{
    const CanvasPlacement& p = m_placement;
    const double ratio = devicePixelRatioF();
    const std::optional<DeviceFrame> device = p.deviceLayout ? m_model.device() : std::nullopt;
    if (device)
        m_cache.prepareDevice(*device, CanvasPlacementInputs::of(m_model, {}).deviceShotSize, m_model.style(), p, ratio);
    m_cache.prepare(m_model.style(), p, device.has_value(), shotSource(), ratio);
}

CanvasLayerCache::ShotSource ScreenshotCanvas::shotSource() const
{
    // The crop's width is a fraction of the capture: 1200 points with a crop of 0.5 give a chrome
    // 600 wide.
    const double chromeWidth = m_model.capture().pointSize().width * (m_model.crop() ? m_model.crop()->width() : 1);
    return { shownPicture(), m_model.chrome(), chromeWidth, QRectF(rect()).adjusted(-shotMargin, -shotMargin, shotMargin, shotMargin) };
}

// Returns a reference into the model or its live state and not a copy, so it has to be used before
// either changes.
const QImage& ScreenshotCanvas::shownPicture() const
{
    const std::optional<QImage>& dragged = m_model.live().rendered();
    return dragged ? *dragged : m_model.shownShot();
}

// Painting

void ScreenshotCanvas::paintEvent(QPaintEvent* event)
{
    // True when the size changed and relayout has not run since. Laying out here keeps the paint
    // from using a placement made for another size.
    if (m_layoutSize != size()) {
        relayout();
        m_movingBounds = movingBounds();
        m_tiltStale = true;
    }
    QPainter painter(this);
    const double ratio = painterDevicePixelRatio(painter);
    // A repaint of a few boxes apart (the old and the new hover box, a dragged mark) is painted box
    // by box: each paints only the layers that show in it.
    const QRegion& region = event->region();
    if (region.rectCount() > 1 && region.rectCount() <= maxSeparateAreas) {
        for (const QRect& rect : region) {
            painter.save();
            // Layers draw past the box, so this clip holds each pass inside its own; otherwise
            // translucent layers would be laid twice over a neighbouring box.
            painter.setClipRect(rect, Qt::IntersectClip);
            paintArea(painter, ratio, paintAreaOf(rect));
            painter.restore();
        }
    } else {
        // A single box, or more than maxSeparateAreas of them, is painted as one bounding
        // rectangle, since each box costs a whole pass through the layers.
        paintArea(painter, ratio, paintAreaOf(event->rect()));
    }
    // A paint can leave a provisional shot with no zoom or resize under way. The timer then has to
    // run, or nothing would call for its replacement.
    if (m_cache.hasProvisionalShot() && !m_settle.isActive())
        m_settle.start();
}

// Finds out whether the box lies wholly inside the canvas or the white card, so that paintArea can
// leave out layers and clips that make no difference there.
ScreenshotCanvas::PaintArea ScreenshotCanvas::paintAreaOf(const QRect& rect) const
{
    const CanvasPlacement& p = m_placement;
    PaintArea area;
    area.rect = rect;
    area.insideCanvas = p.backgroundOn && CanvasAids::coversWholly(toQt(p.canvasRect), p.canvasCornerRadius(), QRectF(rect));
    // The shortcut takes the card for an upright rounded rectangle at imageRect, which a tilt, a
    // device or a screen outline makes untrue. With a background the box must also lie inside the
    // canvas, whose mask cuts the card.
    const bool card = !p.isTilted() && !(p.deviceLayout && m_model.device()) && !p.screenClip;
    area.insideCard = card && (!p.backgroundOn || area.insideCanvas)
        && CanvasAids::coversWholly(toQt(p.imageRect), p.shotCornerRadius, QRectF(rect));
    return area;
}

// Paints one box from back to front: dots, canvas shadow, backdrop, the shot group, then the
// canvas's marks and aids. The order decides what covers what, and each clip is saved and restored
// so that it does not cut the steps after it.
void ScreenshotCanvas::paintArea(QPainter& painter, double ratio, const PaintArea& area)
{
    const CanvasPlacement& p = m_placement;
    // The white card hides everything under it.
    if (!area.insideCard) {
        const CanvasLayerCache::Placed* backdrop = p.backgroundOn ? &m_cache.backdrop(m_model.style(), p, ratio) : nullptr;
        painter.save();
        // So does an opaque backdrop, but near its rounded edge.
        if (backdrop && !backdrop->isNull() && m_cache.backdropIsOpaque())
            painter.setClipRegion(QRegion(area.rect) - wholeInside(toQt(p.canvasRect), p.canvasCornerRadius()), Qt::IntersectClip);
        paintDots(painter, area.rect);
        if (p.backgroundOn)
            m_cache.drawCanvasShadow(painter, p, ratio);
        // The clip left out the backdrop's middle, so it has to go before the backdrop itself is
        // drawn.
        painter.restore();
        if (backdrop)
            backdrop->draw(painter);
    }

    painter.save();
    if (p.backgroundOn && !area.insideCanvas) // the canvas mask: the shot and its shadow stay on the canvas
        painter.setClipPath(CanvasAids::roundedRect(toQt(p.canvasRect), p.canvasCornerRadius()), Qt::IntersectClip);
    // The tilted shot is kept as a bitmap made without the aids. They are drawn over it with the
    // same projection, so a moving hover box or sprite does not force the group to be made again.
    if (p.isTilted()) {
        const CanvasLayerCache::Placed& group = m_cache.tilted(m_tiltStale, p, size(), ratio,
            [this, ratio](QPainter& groupPainter) { paintShotGroup(groupPainter, ratio, false, nullptr); });
        m_tiltStale = false;
        group.draw(painter);
        // The aids follow the tilt and stay inside the tilted outline.
        painter.setTransform(p.projectionTransform(), true);
        painter.setClipPath(shotMask(), Qt::IntersectClip);
        paintShotAids(painter);
    } else {
        paintShotGroup(painter, ratio, true, &area);
    }
    painter.restore();

    // Drawn after the restore, so that neither the tilt nor the shot's clip applies to what lies
    // on the canvas.
    if (p.backgroundOn) {
        paintCanvasLayers(painter, ratio);
        CanvasOverlay::draw(painter, m_model, MarkSpace::canvas, p.canvasRect, p.zoomScale);
    }
}

void ScreenshotCanvas::paintDots(QPainter& painter, const QRect& area)
{
    CanvasBackdrop::paint(painter, area, size());
}

QPainterPath ScreenshotCanvas::shotMask() const
{
    if (m_placement.screenClip)
        return *m_placement.screenClip;
    return CanvasAids::roundedRect(toQt(m_placement.imageRect), m_placement.shotCornerRadius);
}

// Paints shadow, card or device, shot, aids and selection ring. The area is null when the tilted
// bitmap is made: that bitmap serves later paints of other boxes too, so no shortcut for a single
// box may be taken.
void ScreenshotCanvas::paintShotGroup(QPainter& painter, double ratio, bool withAids, const PaintArea* area)
{
    const CanvasPlacement& p = m_placement;
    const bool insideCard = area && area->insideCard;
    const std::optional<DeviceFrame> device = p.deviceLayout ? m_model.device() : std::nullopt;
    const Size shotSize = CanvasPlacementInputs::of(m_model, {}).deviceShotSize;
    // A device not shown a moment ago is drawn on another thread while the shot bitmap is made.
    if (device)
        m_cache.prepareDevice(*device, shotSize, m_model.style(), p, ratio);
    const CanvasLayerCache::ShotSource source = shotSource();
    const auto changes = [this](qint64 from, qint64 to) { return m_model.shotRenderCache().changedBetween(from, to); };
    const CanvasLayerCache::Placed& shot = m_cache.shot(source.picture, changes, source.chrome, source.chromeWidth, p, source.area, ratio);

    if (!insideCard) {
        painter.save();
        // The white card hides its shadow but near its rounded rim.
        if (!device && area)
            painter.setClipRegion(QRegion(area->rect) - wholeInside(toQt(p.imageRect), p.shotCornerRadius), Qt::IntersectClip);
        m_cache.drawShotShadow(painter, m_model.style(), p, device, shotSize, ratio);
        painter.restore();
    }
    if (device) {
        m_cache.deviceBody(*device, shotSize, p, ratio).draw(painter);
    } else if (insideCard) {
        // Off the card's rounded rim its outline covers every pixel wholly.
        painter.fillRect(area->rect, Qt::white);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(CanvasAids::roundedRect(toQt(p.imageRect), p.shotCornerRadius), Qt::white);
        painter.restore();
    }

    shot.draw(painter);

    if (withAids) {
        painter.save();
        if (!insideCard) // the card's outline is the shot's
            painter.setClipPath(shotMask(), Qt::IntersectClip);
        paintShotAids(painter);
        painter.restore();
    }

    if (device) {
        // The device's top part comes after the shot and the aids, so it lies over both.
        m_cache.deviceTop(*device, shotSize, p, ratio).draw(painter);
    }

    // The ring belongs to the group and not to the aids, so a tilted shot has it in its bitmap.
    // The scene holds shotSelected, and a change of it marks that bitmap stale.
    if (m_model.shotSelected()) {
        constexpr double ringWidth = 2;
        const QRectF ring = toQt(p.shotRect).adjusted(-3, -3, 3, 3);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(CanvasAids::pen(CanvasAids::accent(), ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The ring stands 3 points outside the shot, so its corners need 3 more to run parallel: a
        // shot radius of 10 gives 13 outside and 12 along the middle of the stroke.
        const double radius = p.deviceLayout ? 3 : 3 + p.shotCornerRadius;
        painter.drawPath(CanvasAids::roundedRect(CanvasAids::insideBorder(ring, ringWidth), radius - ringWidth / 2));
        painter.restore();
    }
}

// Expects the caller to have set the clip and, for a tilted shot, the projection. The hover box
// lies over the sprite, and the overlay over both.
void ScreenshotCanvas::paintShotAids(QPainter& painter)
{
    const CanvasPlacement& p = m_placement;
    if (const std::optional<DragSprite>& sprite = m_model.live().sprite()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(toQt(viewRect(p.fullImageRect, sprite->frame)), sprite->image);
        painter.restore();
    }
    if (const std::optional<Rect> box = hoverBox())
        CanvasAids::drawHighlightBox(painter, toQt(*box));
    CanvasOverlay::draw(painter, m_model, MarkSpace::shot, p.fullImageRect, p.shotScale);
}

void ScreenshotCanvas::paintCanvasLayers(QPainter& painter, double ratio)
{
    const CanvasPlacement& p = m_placement;
    const AnnotationRenderer::CanvasLayers& layers = m_model.canvasLayers();
    // Picture layers put on top are drawn on a pool thread, and shown there as this paint would
    // show them, so the paint after them scales nothing.
    const CanvasLayerCache::CanvasLayerLook look = CanvasLayerCache::CanvasLayerLook::of(p, ratio);
    if (m_underLayerLook != look) {
        m_underLayerLook = look;
        // The look is captured by value because the copier runs on another thread, after this
        // paint's variables are gone. It is replaced only when the look changes.
        m_model.setUnderLayerCopier([look](const QImage& layer) { return look.shown(layer); });
    }
    m_cache.canvasLayer(0, layers.under, p, ratio, m_model.underLayerCopy()).draw(painter);
    if (const CanvasLayerCache::Placed& highlights = m_cache.canvasLayer(1, layers.highlights, p, ratio); !highlights.isNull()) {
        // Multiply is Qt's slow path: only where highlights lie.
        Rect marked = Rect::null();
        for (const Annotation& mark : m_model.canvasMarks())
            if (mark.kind == AnnotationKind::highlight)
                marked = marked.united(viewRect(p.canvasRect, m_model.markBounds(mark)));
        if (!marked.isNull()) {
            painter.save();
            // Two points of room keep the soft edges of the highlights inside the clip.
            painter.setClipRect(toQt(grownBy(marked, 2)).toAlignedRect(), Qt::IntersectClip);
            // Multiply works on what is already painted, so the highlights must follow the
            // backdrop, the shot and the under layer, and come before the marks they are not meant
            // to tint.
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            highlights.draw(painter);
            painter.restore();
        }
    }
    m_cache.canvasLayer(2, layers.marks, p, ratio).draw(painter);
    if (const std::optional<DragSprite>& sprite = m_model.live().canvasSprite()) {
        painter.save();
        // The canvas mask of paintArea is gone by now, so the dragged sprite needs its own clip to
        // stay inside the rounded canvas.
        painter.setClipPath(CanvasAids::roundedRect(toQt(p.canvasRect), p.canvasCornerRadius()), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_model.live().canvasSpriteMultiplies())
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(toQt(viewRect(p.canvasRect, sprite->frame)), sprite->image);
        painter.restore();
    }
}

}
