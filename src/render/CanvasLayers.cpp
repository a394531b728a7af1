#include "render/CanvasLayers.h"

#include "platform/Bitmap.h"
#include "render/AnnotationRenderer.h"
#include "render/Pixellate.h"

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

std::optional<QImage> layer(const QImage& blank, const std::vector<Annotation>& marks, double scale)
{
    if (marks.empty())
        return std::nullopt;
    return flatten(blank, marks, std::nullopt, std::nullopt, scale);
}

std::optional<QImage> underLayer(const QImage& blank, const std::vector<Annotation>& marks,
    const std::optional<QImage>& backdrop, double scale)
{
    if (marks.empty())
        return std::nullopt;
    const bool usable = backdrop && !backdrop->isNull() && backdrop->size() == blank.size();
    if (!usable)
        return flatten(blank, marks, blank, blank, scale);
    const QImage pixelated = pixellate(*backdrop, pixellationBlock(scale)).value_or(blank);
    // Lenses and pop-outs copy the preview with its redactions applied.
    const std::vector<Annotation> redactions
        = select(marks, [](const Annotation& m) { return m.kind == AnnotationKind::redact; });
    const QImage lensBackdrop = redactions.empty()
        ? *backdrop
        : flatten(*backdrop, redactions, pixelated, std::nullopt, scale).value_or(*backdrop);
    return flatten(blank, marks, pixelated, lensBackdrop, scale);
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

}
