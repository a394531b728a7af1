// The canvas marks as three cached layers, and the small bitmaps of marks being dragged.
#include "editor/EditorModel.h"

#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "platform/SerialQueue.h"
#include "render/AnnotationRenderer.h"
#include "render/MarkBounds.h"
#include "render/MarkPainter.h"
#include "render/ParallelBands.h"
#include "render/Pixellate.h"

#include <QPainter>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// Canvas marks that show the output beneath them, so their layer depends on it.
bool showsOutput(const Annotation& mark)
{
    return mark.kind == AnnotationKind::popOut || mark.kind == AnnotationKind::redact
        || mark.kind == AnnotationKind::magnifier;
}

// The pixels a group of marks paints on a picture of `pixels` whose space is `points` in size,
// made integral; the marks' rotated bounds with their tips, grown by each kind's outset.
Rect groupBounds(const std::vector<Annotation>& group, QSize pixels, Size points, double scale)
{
    // Starting from null keeps an empty group null to the end, and drawSprite answers a null area
    // with no sprite.
    Rect united = Rect::null();
    for (const Annotation& mark : group) {
        Rect b = AnnotationHitTester::rotatedBounds(mark, points.width, points.height);
        if (mark.tip)
            b = b.united(Rect(*mark.tip, Size {}));
        const double o = AnnotationRenderer::markBoundsOutset(mark) * scale;
        // Bounds are fractions of the space, while the outset is in points, so only the outset
        // takes `scale`. On a picture 800 pixels wide at scale 2, a mark from 0.25 to 0.5 with an
        // outset of 3 gets o = 6, and so starts at 194 and is 212 wide.
        united = united.united(Rect(b.minX() * pixels.width() - o, b.minY() * pixels.height() - o,
            b.width() * pixels.width() + 2 * o, b.height() * pixels.height() + 2 * o));
    }
    return united.isNull() ? united : united.integral();
}

// Draws the group into a bitmap that covers `area` alone, given in pixels of `base`. The frame
// returned with it is in fractions of `base`, so it holds at whatever size the picture is shown.
// Callers pass an integral area, as its size is cut to int here.
std::optional<DragSprite> drawSprite(const std::vector<Annotation>& group, const Rect& area, const QImage& base,
    const std::optional<QImage>& pixelated, double scale, Size spacePoints)
{
    if (area.isNull() || area.width() < 1 || area.height() < 1)
        return std::nullopt;
    QImage bitmap = newBitmap(int(area.width()), int(area.height()));
    if (bitmap.isNull())
        return std::nullopt;
    {
        // The inner scope ends the painter before the bitmap gets its pixel ratio and is moved
        // out; a QPainter must not outlive its device.
        QPainter painter(&bitmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        // Marks are drawn in the coordinates of the whole base; the shift puts the area's corner
        // at the bitmap's origin.
        painter.translate(-area.minX(), -area.minY());
        AnnotationRenderer::draw(group, base, painter, pixelated, base, scale);
    }
    const Rect frame(area.minX() / base.width(), area.minY() / base.height(), area.width() / base.width(),
        area.height() / base.height());
    const double pointWidth = frame.width() * spacePoints.width;
    // An area 200 pixels wide that spans a quarter of a 400 point space is 100 points wide, which
    // gives a ratio of 2. The test keeps a space without width from dividing by zero.
    if (pointWidth > 0)
        bitmap.setDevicePixelRatio(area.width() / pointWidth);
    return DragSprite { std::move(bitmap), frame };
}

}

// Tells whether the cached layers were made for these marks, this size and, where a mark shows the
// output, the present output recipe. The recipe key is computed last, once the cheaper comparisons
// have passed.
bool EditorModel::canvasLayersKeyMatches(const std::vector<Annotation>& marks, Size size) const
{
    if (!m_canvasLayersKey || m_canvasLayersKey->size != size || m_canvasLayersKey->marks != marks)
        return false;
    const bool needsBackdrop = std::ranges::any_of(marks, showsOutput);
    if (!needsBackdrop || !m_canvasLayersKey->backdrop)
        return needsBackdrop == m_canvasLayersKey->backdrop.has_value();
    return *m_canvasLayersKey->backdrop == outputRecipeKey();
}

// Brings the layers up to date before returning. It tries the cheapest way first: take a growth
// already started, keep layers that still match, draw the new marks onto the old layers, and last
// build everything anew.
void EditorModel::refreshCanvasLayers()
{
    std::vector<Annotation> marks = canvasMarks();
    const Size size = canvasGeometry().canvas;
    // The growth is asked first because taking it replaces both the layers and their key. If it no
    // longer fits, it is dropped here, and the key still describes the old layers.
    if (takeCanvasLayersGrowth(marks, size) || canvasLayersKeyMatches(marks, size))
        return;
    m_underLayerCopy.reset(); // of layers about to be replaced
    std::optional<OutputRecipeKey> backdrop;
    const bool needsBackdrop = std::ranges::any_of(marks, showsOutput);
    if (needsBackdrop)
        backdrop = outputRecipeKey();
    // Must come before the key is replaced, since it copies the marks of the old key;
    // growCanvasLayers then reads the new marks from the new key.
    std::optional<std::vector<Annotation>> drawnBefore = growableCanvasMarks(size, needsBackdrop);
    m_canvasLayersKey = CanvasLayersKey { std::move(marks), size, std::move(backdrop) };
    if (drawnBefore) {
        if (std::optional<AnnotationRenderer::CanvasLayers> grown = growCanvasLayers(*drawnBefore)) {
            publish(m_canvasLayers, std::move(*grown));
            return;
        }
    }
    publish(m_canvasLayers, buildCanvasLayers());
}

std::optional<std::vector<Annotation>> EditorModel::growableCanvasMarks(Size size, bool needsBackdrop) const
{
    // The layers last built drew these marks at this size, all of them (a drag drops the key when it
    // starts and ends), and with no backdrop when the render had none.
    if (!m_canvasLayersKey || m_canvasLayersKey->size != size || m_canvasDragID || needsBackdrop
        || (m_canvasRender && m_canvasRender->backdrop))
        return std::nullopt;
    return m_canvasLayersKey->marks;
}

// Gives the plain render for this canvas if the present layers can be drawn onto at its scale and
// pixel size. With no render recorded, the size of existing layers is unknown, so only an empty
// set will do.
std::optional<EditorModel::CanvasRender> EditorModel::growableCanvasRender(Size canvas) const
{
    const CanvasRender render = plainCanvasRender(canvas);
    // A render of another scale drew the layers there are at other sizes.
    if (m_canvasRender ? m_canvasRender->scale != render.scale || m_canvasRender->pixels != render.pixels
                       : m_canvasLayers.under || m_canvasLayers.highlights || m_canvasLayers.marks)
        return std::nullopt;
    return render;
}

// Draws the change from `drawnBefore` to the marks in m_canvasLayersKey, which must already hold
// the new ones. On nullopt the layers may have been given up, so the caller has to build them
// again.
std::optional<AnnotationRenderer::CanvasLayers> EditorModel::growCanvasLayers(const std::vector<Annotation>& drawnBefore)
{
    const std::vector<Annotation>& marks = m_canvasLayersKey->marks;
    const std::optional<CanvasRender> render = growableCanvasRender(canvasGeometry().canvas);
    if (!render)
        return std::nullopt;
    // buildCanvasLayers returns early for an empty canvas and records no render, so the first mark
    // added after that can arrive here without one.
    if (!m_canvasRender)
        m_canvasRender = *render;
    std::optional<AnnotationRenderer::CanvasLayers> grown = AnnotationRenderer::grownCanvasLayers(
        std::move(m_canvasLayers), drawnBefore, marks, render->pixels.width(), render->pixels.height(), render->scale);
    // A moved-from optional still counts as filled, so the members are emptied explicitly;
    // otherwise a failed growth would leave layers that seem to exist.
    m_canvasLayers = {};
    if (grown && !marks.empty())
        ++m_canvasLayerBuilds;
    return grown;
}

namespace {

// QImage's cache key changes when the image is replaced or painted on, so three equal keys mean
// the same layers without comparing pixels. Zero stands for an absent layer.
std::array<qint64, 3> layerKeys(const AnnotationRenderer::CanvasLayers& layers)
{
    const auto key = [](const std::optional<QImage>& layer) { return layer ? layer->cacheKey() : 0; };
    return { key(layers.under), key(layers.highlights), key(layers.marks) };
}

}

// Like refreshCanvasLayers, but leaves the drawing to a pool thread when the change allows it,
// with the old layers staying up meanwhile. Otherwise the refresh happens within this call.
void EditorModel::refreshCanvasLayersSoon()
{
    const std::vector<Annotation> marks = canvasMarks();
    const Size size = canvasGeometry().canvas;
    // Layers being drawn for these very marks are shown when they are done.
    if (m_canvasGrowth && m_canvasGrowth->key.marks == marks && m_canvasGrowth->key.size == size)
        return;
    m_canvasGrowth.reset();
    if (!startCanvasLayersGrowth(marks, size))
        refreshCanvasLayers();
}

// Returns false whenever the caller should refresh directly, which includes layers that already
// match, as refreshCanvasLayers then returns at once.
bool EditorModel::startCanvasLayersGrowth(const std::vector<Annotation>& marks, Size size)
{
    if (canvasLayersKeyMatches(marks, size) || std::ranges::any_of(marks, showsOutput))
        return false;
    std::optional<std::vector<Annotation>> drawnBefore = growableCanvasMarks(size, false);
    if (!drawnBefore || !AnnotationRenderer::addsPicturesOnTop(*drawnBefore, marks))
        return false;
    const std::optional<CanvasRender> render = growableCanvasRender(size);
    if (!render)
        return false;
    // The layers shown meanwhile stay as they are: the pool's thread draws on its own copy.
    auto make = [layers = m_canvasLayers, before = *drawnBefore, marks, render = *render,
                    copier = m_underLayerCopier]() mutable {
        GrownCanvasLayers grown { AnnotationRenderer::grownCanvasLayers(std::move(layers), before, marks,
                                      render.pixels.width(), render.pixels.height(), render.scale),
            QImage() };
        // Copying the under layer here spares the GUI thread that work, so a copier has to be able
        // to run on another thread. The job holds its own copy of the function, and setting a new
        // copier meanwhile does not disturb it.
        if (copier && grown.layers && grown.layers->under)
            grown.underCopy = copier(*grown.layers->under);
        return grown;
    };
    // Each growth gets its own number so that a late callback can tell it was superseded: if
    // growth 4 is dropped and 5 started, the callback of 4 finds 5 and does nothing.
    const int serial = ++m_canvasGrowthSerial;
    auto madeOnPool = [model = QPointer<EditorModel>(this), serial] {
        // The model is checked on the GUI thread, where it is deleted.
        runOnMain([model, serial] {
            if (model && model->m_canvasGrowth && model->m_canvasGrowth->serial == serial)
                model->showGrownCanvasLayers();
        });
    };
    // Besides the job, this keeps what it started from: the old marks, the layers' cache keys and
    // the copier's serial. takeCanvasLayersGrowth and underLayerCopy check the result against
    // them. The marks can be moved since the job has its own copy.
    m_canvasGrowth = CanvasLayersGrowth { CanvasLayersKey { marks, size, std::nullopt }, std::move(*drawnBefore),
        layerKeys(m_canvasLayers), *render, serial, m_underLayerCopierSerial,
        PoolJob<GrownCanvasLayers>::start(std::move(make), std::move(madeOnPool)) };
    return true;
}

void EditorModel::showGrownCanvasLayers()
{
    // Layers that could not be drawn so are made as the debounce makes them.
    if (!takeCanvasLayersGrowth(canvasMarks(), canvasGeometry().canvas))
        refreshCanvasLayersSoon();
}

// Puts the pending growth in place if it still fits, and returns whether it did. May wait for the
// job or run it on the calling thread.
bool EditorModel::takeCanvasLayersGrowth(const std::vector<Annotation>& marks, Size size)
{
    if (!m_canvasGrowth)
        return false;
    // Cleared before the checks, so a growth is taken at most once whatever the outcome, and its
    // callback then finds nothing to show.
    const CanvasLayersGrowth growth = std::move(*m_canvasGrowth);
    m_canvasGrowth.reset();
    // Drawn for other marks or another size, or from layers that were replaced since: dropped.
    if (growth.key.marks != marks || growth.key.size != size || m_canvasDragID || !m_canvasLayersKey
        || m_canvasLayersKey->size != size || m_canvasLayersKey->marks != growth.grownFrom
        || layerKeys(m_canvasLayers) != growth.grownFromLayers || !growableCanvasRender(size))
        return false;
    // Made by now, or made here when no thread of the pool has begun it.
    GrownCanvasLayers grown = growth.job->take();
    if (!grown.layers)
        return false;
    if (!m_canvasRender)
        m_canvasRender = growth.render;
    // Key, render and under copy are all set before the layers are published, so whatever reacts
    // to the new layers finds state that belongs to them.
    m_canvasLayersKey = growth.key;
    ++m_canvasLayerBuilds;
    // The cache key has to be read before the layers are moved away below; it ties the copy to
    // this very image.
    if (!grown.underCopy.isNull() && grown.layers->under)
        m_underLayerCopy = UnderLayerCopy { growth.copier, grown.layers->under->cacheKey(), std::move(grown.underCopy) };
    publish(m_canvasLayers, std::move(*grown.layers));
    return true;
}

void EditorModel::setUnderLayerCopier(std::function<QImage(const QImage& layer)> copier)
{
    m_underLayerCopier = std::move(copier);
    // Functions cannot be compared, so a serial stands in for the copier. A growth begun with the
    // earlier one may still deliver its copy, and underLayerCopy then refuses it by the older
    // number.
    ++m_underLayerCopierSerial;
    m_underLayerCopy.reset();
}

// Returns the copy only while it was made by the present copier and from the under layer now in
// place.
std::optional<QImage> EditorModel::underLayerCopy() const
{
    if (!m_underLayerCopy || m_underLayerCopy->copier != m_underLayerCopierSerial || !m_canvasLayers.under
        || m_canvasLayers.under->cacheKey() != m_underLayerCopy->layer)
        return std::nullopt;
    return m_underLayerCopy->copy;
}

EditorModel::CanvasRender EditorModel::plainCanvasRender(Size canvas) const
{
    CanvasRender render;
    // The floor of 1 keeps an empty canvas from dividing by zero.
    const double longer = std::max({ canvas.width, canvas.height, 1.0 });
    // The capture's density is kept until the longer side would pass the limit. Supposing a limit
    // of 8000, a canvas of 5000 by 2500 at density 2 gets scale 1.6 and 8000 by 4000 pixels.
    render.scale = std::min(m_capture.pixelDensity(), canvasLayerSideLimit / longer);
    render.pixels = QSize(int(std::round(canvas.width * render.scale)), int(std::round(canvas.height * render.scale)));
    return render;
}

// Draws the layers from nothing and records the render they were drawn at, which later growths and
// the canvas sprites rely on.
AnnotationRenderer::CanvasLayers EditorModel::buildCanvasLayers()
{
    std::vector<Annotation> marks = canvasMarks();
    if (marks.empty())
        return {};
    ++m_canvasLayerBuilds;
    const Size canvas = canvasGeometry().canvas;
    CanvasRender render;
    if (std::ranges::any_of(marks, showsOutput)) {
        OutputRecipe recipe = outputRecipe();
        // The backdrop is the output without canvas marks; left in, they would show up beneath
        // themselves.
        recipe.canvasMarks.clear();
        const PreviewSource& source = previewSource();
        render.backdrop = AnnotationRenderer::render(source.image, recipe, source.scale);
        render.pixels = render.backdrop->size();
        render.scale = render.pixels.width() / std::max(1.0, canvas.width);
    } else {
        render = plainCanvasRender(canvas);
    }
    // Replacing the whole render also discards the blank and pixelated pictures that
    // renderCanvasSprite cached for the previous one.
    m_canvasRender = render;
    // A dragged group is drawn as the canvas sprite instead.
    if (m_canvasDragID) {
        QSet<QUuid> dragged;
        // Takes the whole attachment group, so marks attached to the dragged one leave the layers
        // with it and are not seen twice.
        for (const Annotation& mark : attachmentGroup(*m_canvasDragID))
            dragged.insert(mark.id);
        std::erase_if(marks, [&](const Annotation& mark) { return dragged.contains(mark.id); });
    }
    return AnnotationRenderer::canvasLayers(marks, render.backdrop, render.pixels.width(), render.pixels.height(),
        render.scale);
}

std::optional<DragSprite> EditorModel::renderCanvasSprite(const std::vector<Annotation>& group)
{
    if (!m_canvasRender || group.empty())
        return std::nullopt;
    // A reference, so the pictures made below stay in the model and later sprites of the same
    // render reuse them.
    CanvasRender& render = *m_canvasRender;
    if (!render.blank)
        render.blank = newBitmap(render.pixels);
    const bool redacts = std::ranges::any_of(group, [](const Annotation& m) { return m.kind == AnnotationKind::redact; });
    if (redacts && !render.pixelated && render.backdrop)
        render.pixelated = AnnotationRenderer::pixellate(*render.backdrop, AnnotationRenderer::pixellationBlock(render.scale));
    QImage base = render.backdrop ? *render.backdrop : *render.blank;
    const std::optional<QImage>& under = m_canvasLayers.under;
    // A magnifier shows the under layer as well as the output, so its base is the two composed.
    // Both must be of one size.
    if (group.front().kind == AnnotationKind::magnifier && under && under->size() == base.size()) {
        if (m_lensBackdrop && m_lensBackdrop->under.cacheKey() == under->cacheKey()
            && m_lensBackdrop->base.cacheKey() == base.cacheKey()) {
            base = m_lensBackdrop->image;
        } else if (const std::optional<QImage> composed = AnnotationRenderer::composite(*under, base)) {
            // Stores the plain base before it is overwritten, because the next call compares cache
            // keys with that one. While neither image changes, a drag composes them once.
            m_lensBackdrop = LensBackdrop { *under, base, *composed };
            base = *composed;
        }
    }
    const Size canvas = canvasGeometry().canvas;
    // Clipping to the picture keeps the bitmap small, and a group wholly outside it yields no
    // sprite.
    const Rect area = groupBounds(group, render.pixels, canvas, render.scale)
                          .intersected(Rect(0, 0, render.pixels.width(), render.pixels.height()));
    return drawSprite(group, area, base, render.pixelated ? render.pixelated : render.blank, render.scale, canvas);
}

// The counterpart for marks on the shot, drawn from the pictures held in m_dragPreview. Unlike the
// canvas sprite, the area is not clipped here, so the frame may reach beyond the shot's edges.
std::optional<DragSprite> EditorModel::renderShotSprite(const std::vector<Annotation>& group) const
{
    if (!m_dragPreview || group.empty())
        return std::nullopt;
    const DragPreview& preview = *m_dragPreview;
    Rect area = Rect::null();
    for (const Annotation& mark : group)
        area = area.united(AnnotationRenderer::markBounds(mark, preview.base.width(), preview.base.height(), preview.scale));
    return drawSprite(group, area.isNull() ? area : area.integral(), preview.base, preview.pixelated, preview.scale,
        m_capture.pointSize());
}

}
