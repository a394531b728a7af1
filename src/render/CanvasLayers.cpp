#include "render/CanvasLayers.h"

#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "render/AnnotationRenderer.h"
#include "render/ImageHelpers.h"
#include "render/MarkPainter.h"
#include "render/Pixellate.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

namespace {

// Rounded half away from zero, at least 1; 0 when not finite or too large for a picture.
int layerSide(double side)
{
    if (!std::isfinite(side) || std::fabs(side) > 1 << 20)
        return 0;
    return std::max(1, int(std::round(side)));
}

std::vector<Annotation> select(const std::vector<Annotation>& marks, auto predicate)
{
    std::vector<Annotation> chosen;
    std::copy_if(marks.begin(), marks.end(), std::back_inserter(chosen), predicate);
    return chosen;
}

bool holds(const std::vector<Annotation>& marks, auto predicate)
{
    return std::any_of(marks.begin(), marks.end(), predicate);
}

// The marks flattened onto the transparent blank. Flattening copies the blank first; a fresh bitmap
// is already transparent, so unless picture layers must be flattened before redactions (which
// flatten does in two steps) the marks are painted straight onto one, sparing a copy of the
// preview's size per layer.
std::optional<QImage> paintedLayer(const QImage& blank, const std::vector<Annotation>& marks,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale)
{
    if (marks.empty())
        return std::nullopt;
    const bool twoSteps = holds(marks, [](const Annotation& m) { return m.kind == AnnotationKind::image; })
        && holds(marks, [](const Annotation& m) { return m.kind == AnnotationKind::redact; });
    if (twoSteps)
        return flatten(blank, marks, pixelated, backdrop, scale);
    QImage layer = newBitmap(blank.size());
    if (layer.isNull())
        return std::nullopt;
    QPainter painter(&layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    draw(marks, blank, painter, pixelated, backdrop, scale);
    painter.end();
    return layer;
}

std::optional<QImage> layer(const QImage& blank, const std::vector<Annotation>& marks, double scale)
{
    return paintedLayer(blank, marks, std::nullopt, std::nullopt, scale);
}

// The backdrop pixellated where the redactions lie, transparent elsewhere: redactions read the
// pixellated picture only inside their own rectangles, and the blocks there are those of the whole
// picture's grid, so this is what pixellating it all would show them, at a fraction of the cost.
std::optional<QImage> pixellatedUnder(const QImage& backdrop, const std::vector<Annotation>& redactions, double scale)
{
    QImage pixelated = newBitmap(backdrop.size());
    if (pixelated.isNull())
        return std::nullopt;
    const int block = pixellationBlock(scale);
    const Rect bounds(0, 0, backdrop.width(), backdrop.height());
    QPainter painter(&pixelated);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Annotation& mark : redactions) {
        const Rect area = pixelRect(mark.frame, bounds).intersected(bounds);
        if (area.isEmpty())
            continue;
        QRect covered;
        const std::optional<QImage> blocks = pixellateRegion(backdrop, block, toQt(area).toAlignedRect(), &covered);
        if (!blocks)
            return std::nullopt;
        painter.drawImage(covered.topLeft(), *blocks);
    }
    return pixelated;
}

std::optional<QImage> underLayer(const QImage& blank, const std::vector<Annotation>& marks,
    const std::optional<QImage>& backdrop, double scale)
{
    if (marks.empty())
        return std::nullopt;
    const bool usable = backdrop && !backdrop->isNull() && backdrop->size() == blank.size();
    if (!usable)
        return paintedLayer(blank, marks, blank, blank, scale);
    const std::vector<Annotation> redactions
        = select(marks, [](const Annotation& m) { return m.kind == AnnotationKind::redact; });
    // Only redactions read the pixellated picture, and only lenses and pop-outs the lens backdrop.
    const QImage pixelated = redactions.empty() ? blank : pixellatedUnder(*backdrop, redactions, scale).value_or(blank);
    const bool copies = holds(marks, [](const Annotation& m) {
        return m.kind == AnnotationKind::magnifier || m.kind == AnnotationKind::popOut;
    });
    // Lenses and pop-outs copy the preview with its redactions applied.
    const QImage lensBackdrop = redactions.empty() || !copies
        ? *backdrop
        : flatten(*backdrop, redactions, pixelated, std::nullopt, scale).value_or(*backdrop);
    return paintedLayer(blank, marks, pixelated, lensBackdrop, scale);
}

}

bool isUnderLayerKind(AnnotationKind kind)
{
    switch (kind) {
    case AnnotationKind::image:
    case AnnotationKind::redact:
    case AnnotationKind::magnifier:
    case AnnotationKind::spotlight:
    case AnnotationKind::popOut:
        return true;
    default:
        return false;
    }
}

CanvasLayers canvasLayers(const std::vector<Annotation>& marks, const std::optional<QImage>& backdrop, double width,
    double height, double scale)
{
    const int w = layerSide(width);
    const int h = layerSide(height);
    if (w < 1 || h < 1)
        return {};
    const QImage blank = newBitmap(w, h);
    if (blank.isNull())
        return {};
    CanvasLayers layers;
    layers.under = underLayer(blank, select(marks, [](const Annotation& m) { return isUnderLayerKind(m.kind); }),
        backdrop, scale);
    layers.highlights
        = layer(blank, select(marks, [](const Annotation& m) { return m.kind == AnnotationKind::highlight; }), scale);
    layers.marks = layer(blank,
        select(marks,
            [](const Annotation& m) { return !isUnderLayerKind(m.kind) && m.kind != AnnotationKind::highlight; }),
        scale);
    return layers;
}

namespace {

bool isUnder(const Annotation& m) { return isUnderLayerKind(m.kind); }
bool isHighlight(const Annotation& m) { return m.kind == AnnotationKind::highlight; }
bool isOther(const Annotation& m) { return !isUnderLayerKind(m.kind) && m.kind != AnnotationKind::highlight; }

// The highlights and the other marks are those there were, and the under layer's marks are
// picture layers alone, those there were followed by any added on top.
bool keepsAllButPicturesOnTop(const std::vector<Annotation>& previousMarks, const std::vector<Annotation>& marks)
{
    if (select(previousMarks, isHighlight) != select(marks, isHighlight) || select(previousMarks, isOther) != select(marks, isOther))
        return false;
    const std::vector<Annotation> under = select(marks, isUnder);
    const std::vector<Annotation> underBefore = select(previousMarks, isUnder);
    const bool picturesOnly = std::ranges::all_of(under, [](const Annotation& m) { return m.kind == AnnotationKind::image; });
    return picturesOnly && underBefore.size() <= under.size() && std::equal(underBefore.begin(), underBefore.end(), under.begin());
}

}

bool addsPicturesOnTop(const std::vector<Annotation>& previousMarks, const std::vector<Annotation>& marks)
{
    return keepsAllButPicturesOnTop(previousMarks, marks)
        && std::ranges::count_if(marks, isUnder) > std::ranges::count_if(previousMarks, isUnder);
}

std::optional<CanvasLayers> grownCanvasLayers(CanvasLayers previous, const std::vector<Annotation>& previousMarks,
    const std::vector<Annotation>& marks, double width, double height, double scale)
{
    const int w = layerSide(width);
    const int h = layerSide(height);
    if (w < 1 || h < 1)
        return std::nullopt;
    // Picture layers are drawn one over the other, each blended over what lies under it, so those
    // added on top are drawn over the layer of the ones that were there as a whole build would.
    if (!keepsAllButPicturesOnTop(previousMarks, marks))
        return std::nullopt;
    // A kept layer is one that its marks alone made, at this size.
    const auto kept = [&](const std::optional<QImage>& layer, auto predicate) {
        return std::ranges::none_of(marks, predicate) ? !layer : layer && layer->size() == QSize(w, h);
    };
    if (!kept(previous.highlights, isHighlight) || !kept(previous.marks, isOther))
        return std::nullopt;
    const std::vector<Annotation> under = select(marks, isUnder);
    const std::vector<Annotation> underBefore = select(previousMarks, isUnder);
    if (underBefore.empty() ? previous.under.has_value() : !previous.under || previous.under->size() != QSize(w, h))
        return std::nullopt;
    if (under.size() > underBefore.size()) {
        QImage layer = underBefore.empty() ? newBitmap(w, h) : std::move(*previous.under);
        previous.under.reset();
        if (layer.isNull())
            return std::nullopt;
        const std::vector<Annotation> added(under.begin() + std::ptrdiff_t(underBefore.size()), under.end());
        QPainter painter(&layer);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        // Picture layers read nothing of the picture passed beyond its size.
        draw(added, layer, painter, std::nullopt, std::nullopt, scale);
        painter.end();
        previous.under = std::move(layer);
    }
    return previous;
}

}
