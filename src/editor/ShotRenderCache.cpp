#include "editor/ShotRenderCache.h"

#include "model/QtConversions.h"
#include "render/AnnotationRenderer.h"
#include "render/MagnifierLens.h"
#include "render/MarkBounds.h"
#include "render/MarkPainter.h"
#include "render/ParallelBands.h"
#include "render/WindowCornerFill.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace pixoranda {

namespace {

using AnnotationRenderer::WindowCornerSet;

bool isGlobal(const Annotation& mark)
{
    return mark.kind == AnnotationKind::spotlight || mark.kind == AnnotationKind::popOut;
}

bool copiesPixels(const Annotation& mark)
{
    return mark.kind == AnnotationKind::magnifier || mark.kind == AnnotationKind::popOut;
}

bool holds(const std::vector<Annotation>& marks, AnnotationKind kind)
{
    return std::ranges::any_of(marks, [kind](const Annotation& m) { return m.kind == kind; });
}

QRect aligned(const Rect& r)
{
    if (r.isNull() || r.isEmpty())
        return {};
    return toQt(r.integral()).toAlignedRect();
}

// The pixels a mark may change on a picture of the given size: its painted bounds with a safety
// margin for soft shadows, and for a pop-out its lifted plate and the shadow that plate casts.
QRect reach(const Annotation& mark, QSize size, double scale)
{
    constexpr double marginPoints = 16;
    const int margin = int(std::ceil(marginPoints * scale));
    QRect r = aligned(AnnotationRenderer::markBounds(mark, size.width(), size.height(), scale))
                  .adjusted(-margin, -margin, margin, margin);
    if (mark.kind == AnnotationKind::popOut) {
        const QRectF lifted
            = AnnotationRenderer::popOutPath(mark, Rect(0, 0, size.width(), size.height()), scale).boundingRect();
        const int shadow = int(std::ceil((1.5 * 30 + 10) * scale)) + 4;
        r |= lifted.toAlignedRect().adjusted(-shadow, -shadow, shadow, shadow);
    }
    return r;
}

// Whether the segment passes through the rectangle (Liang-Barsky clipping).
bool segmentMeets(Point from, Point to, const QRect& rect)
{
    double enter = 0, leave = 1;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const std::array<std::pair<double, double>, 4> edges { {
        { -dx, from.x - rect.left() }, { dx, rect.right() + 1 - from.x },
        { -dy, from.y - rect.top() }, { dy, rect.bottom() + 1 - from.y },
    } };
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0)
                return false;
            continue;
        }
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    return true;
}

// A callout lens paints three things far apart: the lens, the ring on its spot and the line
// between them. Whether it paints into an area is asked of each; elsewhere of its whole reach.
bool touches(const Annotation& mark, QSize size, double scale, const QRect& area)
{
    const QRect whole = reach(mark, size, scale);
    if (!whole.intersects(area))
        return false;
    if (mark.kind != AnnotationKind::magnifier || !mark.source || mark.isInPlaceMagnifier())
        return true;
    const int margin = int(std::ceil((AnnotationRenderer::markBoundsOutset(mark) + 16) * scale));
    const auto pixels = [&](const Rect& unit) {
        const Rect r = unit.standardized();
        return aligned(Rect(r.minX() * size.width(), r.minY() * size.height(), r.width() * size.width(),
                           r.height() * size.height()))
            .adjusted(-margin, -margin, margin, margin);
    };
    const Rect lens = mark.frame.standardized(), spot = mark.source->standardized();
    if (pixels(lens).intersects(area) || pixels(spot).intersects(area))
        return true;
    const Point from { spot.midX() * size.width(), spot.midY() * size.height() };
    const Point to { lens.midX() * size.width(), lens.midY() * size.height() };
    return segmentMeets(from, to, area.adjusted(-margin, -margin, margin, margin));
}

// The pixels a lens or pop-out copies from the picture under it.
QRect source(const Annotation& mark, QSize size, double scale)
{
    if (mark.kind == AnnotationKind::magnifier)
        return aligned(AnnotationRenderer::magnifierBackdropRegion(mark, size.width(), size.height(), scale));
    const Rect f = mark.frame.standardized();
    return aligned(Rect(size.width() * f.minX(), size.height() * f.minY(), size.width() * f.width(),
        size.height() * f.height()));
}

void copyPixels(const QImage& from, const QRect& fromArea, QImage& to, QPoint toOrigin)
{
    const qsizetype rowBytes = qsizetype(fromArea.width()) * 4;
    for (int y = 0; y < fromArea.height(); ++y)
        std::memcpy(to.scanLine(toOrigin.y() + y) + qsizetype(toOrigin.x()) * 4,
            from.constScanLine(fromArea.top() + y) + qsizetype(fromArea.left()) * 4, std::size_t(rowBytes));
}

}

void ShotRenderCache::reset(const QImage& capture, double scale)
{
    m_image = capture;
    m_captureKey = capture.cacheKey();
    m_marks.clear();
    m_scale = scale;
    m_corners.reset();
    m_valid = true;
}

const QImage& ShotRenderCache::update(const QImage& capture, const std::vector<Annotation>& marks, double scale,
    const std::optional<WindowCorners>& corners)
{
    const bool sameBase = m_valid && capture.cacheKey() == m_captureKey && scale == m_scale && corners == m_corners;
    if (sameBase && marks == m_marks)
        return m_image;
    m_scale = scale;
    m_corners = corners;
    m_captureKey = capture.cacheKey();
    // A picture still shared (the capture itself, or a copy kept by someone) would first be copied
    // whole, row by row, on this thread: a whole flatten copies it across cores instead.
    std::optional<std::vector<Redraw>> areas;
    if (sameBase && capture.format() == QImage::Format_ARGB32_Premultiplied
        && m_image.format() == QImage::Format_ARGB32_Premultiplied && m_image.size() == capture.size()
        && m_image.isDetached())
        areas = dirtyAreas(marks);
    if (!areas || !redraw(capture, marks, *areas))
        renderWhole(capture, marks);
    m_marks = marks;
    m_valid = true;
    return m_image;
}

void ShotRenderCache::renderWhole(const QImage& capture, const std::vector<Annotation>& marks)
{
    ++m_fullRenders;
    // Without marks the capture itself is shown, unless corners are filled in a copy of it.
    std::optional<QImage> flat;
    if (!marks.empty() || m_corners)
        flat = AnnotationRenderer::flatten(capture, marks, std::nullopt, std::nullopt, m_scale);
    const bool owned = flat.has_value();
    m_image = owned ? std::move(*flat) : capture;
    flat.reset(); // the picture has one owner, so filling it needs no copy
    if (!m_corners)
        return;
    if (!owned || !AnnotationRenderer::fillWindowCornersInPlace(m_image, m_corners->pixels, m_corners->radius))
        m_image = AnnotationRenderer::fillWindowCorners(m_image, m_corners->pixels, m_corners->radius).value_or(m_image);
}

std::optional<std::vector<ShotRenderCache::Redraw>> ShotRenderCache::dirtyAreas(const std::vector<Annotation>& marks) const
{
    // Marks equal in value are matched between the two lists; the rest changed.
    std::unordered_multimap<size_t, size_t> oldByHash;
    oldByHash.reserve(m_marks.size());
    for (size_t i = 0; i < m_marks.size(); ++i)
        oldByHash.emplace(qHash(m_marks[i]), i);
    std::vector<bool> oldMatched(m_marks.size(), false);
    std::vector<Annotation> changed;
    long lastMatch = -1;
    for (const Annotation& mark : marks) {
        auto [first, last] = oldByHash.equal_range(qHash(mark));
        auto found = std::find_if(first, last, [&](const auto& entry) {
            return !oldMatched[entry.second] && m_marks[entry.second] == mark;
        });
        if (found == last) {
            changed.push_back(mark);
            continue;
        }
        // Marks that kept their value but not their order are stacked differently.
        if (long(found->second) < lastMatch)
            return std::nullopt;
        lastMatch = long(found->second);
        oldMatched[found->second] = true;
        oldByHash.erase(found);
    }
    for (size_t i = 0; i < m_marks.size(); ++i)
        if (!oldMatched[i])
            changed.push_back(m_marks[i]);
    if (std::ranges::any_of(changed, isGlobal))
        return std::nullopt;
    // Picture layers are flattened before redactions in a separate step, which a partial redraw
    // does not repeat.
    if (holds(marks, AnnotationKind::image) && holds(marks, AnnotationKind::redact))
        return std::nullopt;

    // Marks changed far apart (a run of redactions over the sensitive texts, a mark moved across
    // the shot) are drawn again each in its own area rather than in one rectangle around them all,
    // which would hold most of the shot. Areas that meet, once grown, become one.
    const QSize size = m_image.size();
    std::vector<QRect> areas;
    for (const Annotation& mark : changed)
        if (const QRect r = reach(mark, size, m_scale) & m_image.rect(); !r.isEmpty())
            areas.push_back(r);
    if (areas.size() > maxSeparateAreas) {
        QRect whole;
        for (const QRect& r : areas)
            whole |= r;
        areas = { whole };
    }
    for (bool merged = true; merged;) {
        for (QRect& area : areas)
            area = grownArea(area, marks);
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i)
            for (size_t j = i + 1; j < areas.size(); ++j)
                if (areas[i].intersects(areas[j])) {
                    areas[i] |= areas[j];
                    areas.erase(areas.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }

    const std::array<QRect, 4> cornerAreas = m_corners
        ? AnnotationRenderer::windowCornerAreas(size, m_corners->pixels, m_corners->radius)
        : std::array<QRect, 4> {};
    // Corners so close that one samples inside another's fill are only filled all together.
    const bool cornersOverlap = std::ranges::any_of(cornerAreas, [&](const QRect& a) {
        return std::ranges::count_if(cornerAreas, [&](const QRect& b) { return a.intersects(b); }) > 1;
    });
    // A lens over dimmed pixels reads them back from the picture being drawn, so it is drawn in
    // the picture itself, clipped to the area. A glass lens blends by hand only when unclipped,
    // which that would change.
    const bool dims = holds(marks, AnnotationKind::spotlight) || holds(marks, AnnotationKind::popOut);
    std::vector<Redraw> redraws;
    for (const QRect& area : areas) {
        if (cornersOverlap && std::ranges::any_of(cornerAreas, [&](const QRect& a) { return a.intersects(area); }))
            return std::nullopt;
        const auto lensInArea = [&](const Annotation& m) {
            return m.kind == AnnotationKind::magnifier && touches(m, size, m_scale, area);
        };
        const bool inPlace = dims && std::ranges::any_of(marks, lensInArea);
        if (inPlace && std::ranges::any_of(marks, [&](const Annotation& m) {
                return lensInArea(m) && m.loupe && m.loupe->look == LoupeStyle::Look::glass;
            }))
            return std::nullopt;
        redraws.push_back({ area, inPlace });
    }
    return redraws;
}

QRect ShotRenderCache::grownArea(QRect area, const std::vector<Annotation>& marks) const
{
    const QSize size = m_image.size();
    const std::array<QRect, 4> cornerAreas = m_corners
        ? AnnotationRenderer::windowCornerAreas(size, m_corners->pixels, m_corners->radius)
        : std::array<QRect, 4> {};
    for (bool grown = true; grown;) {
        grown = false;
        const auto include = [&](const QRect& r) {
            const QRect inside = r & m_image.rect();
            if (!inside.isEmpty() && !area.contains(inside)) {
                area |= inside;
                grown = true;
            }
        };
        for (const Annotation& mark : marks) {
            if (!copiesPixels(mark))
                continue;
            // A lens or pop-out drawn again needs what it copies drawn again first; one whose
            // spot changes is drawn again whole.
            const QRect copied = source(mark, size, m_scale);
            if (copied.intersects(area)) {
                include(reach(mark, size, m_scale));
                include(copied);
            } else if (touches(mark, size, m_scale, area)) {
                include(copied);
            }
        }
        for (const QRect& corner : cornerAreas)
            if (corner.intersects(area))
                include(corner);
    }
    return area;
}

std::vector<Annotation> ShotRenderCache::marksIn(const std::vector<Annotation>& marks, const QRect& area) const
{
    std::vector<Annotation> drawn;
    for (const Annotation& mark : marks)
        if (isGlobal(mark) || touches(mark, m_image.size(), m_scale, area))
            drawn.push_back(mark);
    return drawn;
}

void ShotRenderCache::paintArea(QPainter& painter, const QImage& capture, const std::vector<Annotation>& marks,
    const QRect& area, bool inPlace) const
{
    const QSize size = m_image.size();
    const std::vector<Annotation> drawn = marksIn(marks, area);
    // Lenses and pop-outs copy the shot as drawn so far, which is the capture itself wherever no
    // picture layer or redaction lies over their spots: then they copy the capture, sparing a
    // snapshot of the whole shot.
    std::optional<QImage> backdrop;
    if (!inPlace) {
        const bool coversSpot = std::ranges::any_of(marks, [&](const Annotation& cover) {
            if (cover.kind != AnnotationKind::image && cover.kind != AnnotationKind::redact)
                return false;
            const QRect covered = reach(cover, size, m_scale);
            return std::ranges::any_of(drawn, [&](const Annotation& m) {
                return copiesPixels(m) && source(m, size, m_scale).intersects(covered);
            });
        });
        if (!coversSpot)
            backdrop = capture;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    AnnotationRenderer::draw(drawn, capture, painter, std::nullopt, backdrop, m_scale);
}

std::optional<QImage> ShotRenderCache::drawPatch(const QImage& capture, const std::vector<Annotation>& marks,
    const QRect& area) const
{
    // The painter of a whole flatten, moved so that the patch's corner is the area's corner.
    QImage patch(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (patch.isNull())
        return std::nullopt;
    copyPixels(capture, area, patch, QPoint());
    QPainter painter(&patch);
    painter.translate(-area.topLeft());
    paintArea(painter, capture, marks, area, false);
    painter.end();
    return patch;
}

bool ShotRenderCache::redraw(const QImage& capture, const std::vector<Annotation>& marks, const std::vector<Redraw>& areas)
{
    // Areas drawn in patches of their own are independent, so each is drawn on its own core; an
    // area drawn in the picture itself needs the picture's one painter, on this thread.
    std::vector<std::optional<QImage>> patches(areas.size());
    forEachChunk(int(areas.size()), 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            if (!areas[size_t(i)].inPlace)
                patches[size_t(i)] = drawPatch(capture, marks, areas[size_t(i)].area);
    });
    for (size_t i = 0; i < areas.size(); ++i)
        if (!areas[i].inPlace && !patches[i])
            return false;

    const QSize size = m_image.size();
    const std::array<QRect, 4> cornerAreas = m_corners
        ? AnnotationRenderer::windowCornerAreas(size, m_corners->pixels, m_corners->radius)
        : std::array<QRect, 4> {};
    for (size_t i = 0; i < areas.size(); ++i) {
        const QRect& area = areas[i].area;
        if (areas[i].inPlace) {
            copyPixels(capture, area, m_image, area.topLeft());
            QPainter painter(&m_image);
            painter.setClipRect(area);
            paintArea(painter, capture, marks, area, true);
        } else {
            copyPixels(*patches[i], patches[i]->rect(), m_image, area.topLeft());
        }
        if (m_corners) {
            WindowCornerSet redrawn {};
            for (size_t c = 0; c < cornerAreas.size(); ++c)
                redrawn[c] = !cornerAreas[c].isEmpty() && area.contains(cornerAreas[c]);
            AnnotationRenderer::fillWindowCornersInPlace(m_image, m_corners->pixels, m_corners->radius, redrawn);
        }
        ++m_partialRenders;
    }
    return true;
}

}
