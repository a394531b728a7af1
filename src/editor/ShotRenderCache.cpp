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
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace pixoranda {

namespace {

using AnnotationRenderer::WindowCornerSet;

bool isGlobal(const Annotation& mark)
{
    return mark.kind == AnnotationKind::spotlight || mark.kind == AnnotationKind::popOut;
}

bool isPicture(const Annotation& mark) { return mark.kind == AnnotationKind::image; }

std::vector<Annotation> picturesOf(const std::vector<Annotation>& marks)
{
    std::vector<Annotation> pictures;
    std::ranges::copy_if(marks, std::back_inserter(pictures), isPicture);
    return pictures;
}

std::vector<Annotation> othersOf(const std::vector<Annotation>& marks)
{
    std::vector<Annotation> others;
    std::ranges::remove_copy_if(marks, std::back_inserter(others), isPicture);
    return others;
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

// A callout lens paints three things far apart: the lens, the ring on its spot and the line
// between them.
bool isCallout(const Annotation& mark)
{
    return mark.kind == AnnotationKind::magnifier && mark.source && !mark.isInPlaceMagnifier();
}

// The pixels a callout paints around a rectangle of its (the lens or its spot, in unit coordinates).
QRect calloutPart(const Annotation& mark, const Rect& unit, QSize size, double scale)
{
    const int margin = int(std::ceil((AnnotationRenderer::markBoundsOutset(mark) + 16) * scale));
    const Rect r = unit.standardized();
    return aligned(Rect(r.minX() * size.width(), r.minY() * size.height(), r.width() * size.width(),
                       r.height() * size.height()))
        .adjusted(-margin, -margin, margin, margin);
}

// Whether the mark paints into the area. A callout is asked of each of its parts, a straight arrow
// of its line; the others of their whole reach, less the inside of an outline: a large box around
// a few redactions paints nothing where they are, nor a long arrow beside its line.
bool touches(const Annotation& mark, QSize size, double scale, const QRect& area)
{
    const QRect whole = reach(mark, size, scale);
    if (!whole.intersects(area))
        return false;
    if (AnnotationRenderer::markHollow(mark, size.width(), size.height(), scale).contains(area))
        return false;
    if (const auto spine = AnnotationRenderer::markSpine(mark, size.width(), size.height(), scale)) {
        const int margin = int(std::ceil(spine->reach));
        return AnnotationRenderer::segmentMeets(spine->from, spine->to, area.adjusted(-margin, -margin, margin, margin));
    }
    if (!isCallout(mark))
        return true;
    if (calloutPart(mark, mark.frame, size, scale).intersects(area)
        || calloutPart(mark, *mark.source, size, scale).intersects(area))
        return true;
    const int margin = int(std::ceil((AnnotationRenderer::markBoundsOutset(mark) + 16) * scale));
    const Rect lens = mark.frame.standardized(), spot = mark.source->standardized();
    const Point from { spot.midX() * size.width(), spot.midY() * size.height() };
    const Point to { lens.midX() * size.width(), lens.midY() * size.height() };
    return AnnotationRenderer::segmentMeets(from, to, area.adjusted(-margin, -margin, margin, margin));
}

bool touches(const Annotation& mark, QSize size, double scale, const QRegion& area)
{
    return std::ranges::any_of(area, [&](const QRect& r) { return touches(mark, size, scale, r); });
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

// The pixels that show what a lens or pop-out copies: a callout's lens alone, since its ring and
// line are drawn from its geometry; all that the others paint.
QRect showing(const Annotation& mark, QSize size, double scale)
{
    return isCallout(mark) ? calloutPart(mark, mark.frame, size, scale) : reach(mark, size, scale);
}

qint64 pixelCount(const QRegion& region)
{
    qint64 pixels = 0;
    for (const QRect& r : region)
        pixels += qint64(r.width()) * r.height();
    return pixels;
}

bool holdsWhole(const QRegion& region, const QRect& rect) { return (QRegion(rect) - region).isEmpty(); }

// What dims the whole shot: the spotlights, and pop-outs. While it stays the same, a spotlight or
// pop-out that changes alters the dimming only within its own reach.
struct Dimming {
    bool spotlights = false;
    bool popOuts = false;
    bool popOutsDim = false;
    friend bool operator==(const Dimming&, const Dimming&) = default;
};

Dimming dimmingOf(const std::vector<Annotation>& marks)
{
    Dimming dimming;
    for (const Annotation& m : marks) {
        dimming.spotlights |= m.kind == AnnotationKind::spotlight;
        dimming.popOuts |= m.kind == AnnotationKind::popOut;
        dimming.popOutsDim |= m.kind == AnnotationKind::popOut && (!m.popOut || m.popOut->dimsRest);
    }
    return dimming;
}

void copyPixels(const QImage& from, const QRect& fromArea, QImage& to, QPoint toOrigin)
{
    if (fromArea.isEmpty())
        return;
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
    m_pending.reset(); // what the pool draws for the marks there were is let go
    dropBase();
    m_valid = true;
    m_changes.clear();
}

bool ShotRenderCache::sameBase(const QImage& capture, double scale, const std::optional<WindowCorners>& corners) const
{
    return m_valid && capture.cacheKey() == m_captureKey && scale == m_scale && corners == m_corners;
}

bool ShotRenderCache::isPatchable(const QImage& capture) const
{
    // A picture still shared (the capture itself, or a copy kept by someone) would first be copied
    // whole, row by row, on this thread: a whole flatten copies it across cores instead.
    return capture.format() == QImage::Format_ARGB32_Premultiplied && m_image.format() == QImage::Format_ARGB32_Premultiplied
        && m_image.size() == capture.size() && m_image.isDetached();
}

const QImage& ShotRenderCache::update(const QImage& capture, const std::vector<Annotation>& marks, double scale,
    const std::optional<WindowCorners>& corners)
{
    finishAddedPictures();
    const bool same = sameBase(capture, scale, corners);
    if (same && marks == m_marks)
        return m_image;
    m_scale = scale;
    m_corners = corners;
    m_captureKey = capture.cacheKey();
    std::optional<std::vector<Redraw>> areas;
    if (same && isPatchable(capture))
        areas = dirtyAreas(marks);
    const qint64 before = m_image.cacheKey();
    std::optional<QRegion> added;
    if (areas)
        added = drawAddedPictures(capture, marks);
    if (added) {
        m_changes.push_back({ before, m_image.cacheKey(), std::move(*added) });
        if (m_changes.size() > keptChanges)
            m_changes.pop_front();
    } else if (areas && redraw(capture, marks, *areas)) {
        QRegion drawn;
        for (const Redraw& area : *areas)
            drawn |= area.area;
        m_changes.push_back({ before, m_image.cacheKey(), std::move(drawn) });
        if (m_changes.size() > keptChanges)
            m_changes.pop_front();
    } else {
        renderWhole(capture, marks);
        m_changes.clear();
    }
    m_marks = marks;
    m_valid = true;
    return m_image;
}

std::optional<QRegion> ShotRenderCache::changedBetween(qint64 from, qint64 to) const
{
    if (to != m_image.cacheKey())
        return std::nullopt;
    if (from == to)
        return QRegion();
    QRegion area;
    qint64 reached = to;
    for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
        if (change->to != reached) // the picture changed between two updates
            return std::nullopt;
        area |= change->area;
        reached = change->from;
        if (reached == from)
            return area;
    }
    return std::nullopt;
}

void ShotRenderCache::renderWhole(const QImage& capture, const std::vector<Annotation>& marks)
{
    ++m_fullRenders;
    // The picture layers first, kept as the base, then the other marks over a copy of it: what a
    // flatten does. Without marks the capture itself is shown, unless corners are filled in a copy
    // of it.
    std::optional<QImage> flat;
    const std::vector<Annotation> pictures = picturesOf(marks);
    if (!pictures.empty() && makeBase(capture, pictures)) {
        flat = AnnotationRenderer::flatten(m_base, othersOf(marks), std::nullopt, std::nullopt, m_scale);
    } else {
        dropBase();
        if (!marks.empty() || m_corners)
            flat = AnnotationRenderer::flatten(capture, marks, std::nullopt, std::nullopt, m_scale);
    }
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
    if (std::ranges::any_of(changed, isGlobal) && dimmingOf(marks) != dimmingOf(m_marks))
        return std::nullopt;

    // Marks changed far apart (a run of redactions over the sensitive texts, a mark moved across
    // the shot) are drawn again each in its own area rather than in one rectangle around them all,
    // which would hold most of the shot. Areas that meet, once grown, become one.
    const QSize size = m_image.size();
    std::vector<QRegion> areas;
    for (const Annotation& mark : changed)
        if (const QRect r = reach(mark, size, m_scale) & m_image.rect(); !r.isEmpty())
            areas.emplace_back(r);
    if (areas.size() > maxSeparateAreas) {
        QRect whole;
        for (const QRegion& r : areas)
            whole |= r.boundingRect();
        areas = { QRegion(whole) };
    }
    for (bool merged = true; merged;) {
        for (QRegion& area : areas)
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
    // A lens over dimmed pixels reads them back from the picture being drawn, so one that shows
    // anything in the area is drawn in the picture itself, clipped to the area; where only a
    // callout's ring or line passes, what its lens shows is cut away anyway. A glass lens blends by
    // hand only when unclipped, which that would change.
    const bool dims = holds(marks, AnnotationKind::spotlight) || holds(marks, AnnotationKind::popOut);
    std::vector<Redraw> redraws;
    for (const QRegion& area : areas) {
        if (cornersOverlap && std::ranges::any_of(cornerAreas, [&](const QRect& a) { return area.intersects(a); }))
            return std::nullopt;
        const auto lensInArea = [&](const Annotation& m) {
            return m.kind == AnnotationKind::magnifier && area.intersects(showing(m, size, m_scale));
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

QRegion ShotRenderCache::grownArea(QRegion area, const std::vector<Annotation>& marks) const
{
    const QSize size = m_image.size();
    const std::array<QRect, 4> cornerAreas = m_corners
        ? AnnotationRenderer::windowCornerAreas(size, m_corners->pixels, m_corners->radius)
        : std::array<QRect, 4> {};
    for (bool grown = true; grown;) {
        grown = false;
        const auto include = [&](const QRect& r) {
            const QRect inside = r & m_image.rect();
            if (!inside.isEmpty() && !holdsWhole(area, inside)) {
                area |= inside;
                grown = true;
            }
        };
        for (const Annotation& mark : marks) {
            if (!copiesPixels(mark))
                continue;
            // A lens or pop-out whose spot is drawn again shows it anew; one that shows anything
            // drawn again needs what it copies drawn again first, in the same pass.
            const QRect copied = source(mark, size, m_scale);
            const QRect shown = showing(mark, size, m_scale);
            if (area.intersects(copied)) {
                include(shown);
                include(copied);
            } else if (area.intersects(shown)) {
                include(copied);
            }
        }
        for (const QRect& corner : cornerAreas)
            if (area.intersects(corner))
                include(corner);
    }
    return area;
}

std::vector<Annotation> ShotRenderCache::marksIn(const std::vector<Annotation>& marks, const QRegion& area) const
{
    std::vector<Annotation> drawn;
    for (const Annotation& mark : marks)
        if (isGlobal(mark) || touches(mark, m_image.size(), m_scale, area))
            drawn.push_back(mark);
    return drawn;
}

void ShotRenderCache::paintArea(QPainter& painter, const QImage& under, const std::vector<Annotation>& drawn,
    const std::vector<Annotation>& marks, const QRegion& area, bool inPlace) const
{
    const QSize size = m_image.size();
    // Lenses and pop-outs copy the shot as drawn so far, which is what the marks are drawn over
    // (the capture with the picture layers) wherever no redaction lies over their spots: then they
    // copy that, sparing a snapshot of the shot. What a lens or pop-out shows outside the area is
    // not kept, so only those that show something in it count.
    std::optional<QImage> backdrop;
    if (!inPlace) {
        const bool coversSpot = std::ranges::any_of(marks, [&](const Annotation& cover) {
            if (cover.kind != AnnotationKind::redact)
                return false;
            const QRect covered = reach(cover, size, m_scale);
            return std::ranges::any_of(drawn, [&](const Annotation& m) {
                return copiesPixels(m) && source(m, size, m_scale).intersects(covered)
                    && area.intersects(showing(m, size, m_scale));
            });
        });
        if (!coversSpot)
            backdrop = under;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    AnnotationRenderer::draw(drawn, under, painter, std::nullopt, backdrop, m_scale);
}

bool ShotRenderCache::drawApart(const QImage& under, const std::vector<Annotation>& marks, const QRegion& area,
    uchar* bits, std::optional<QImage>& patch) const
{
    // The painter of a whole flatten, moved so that the drawing's corner is the area's corner. An
    // area of one rectangle is drawn straight into the picture, through a view of it that no other
    // job reads or writes. One of several rectangles, whose bounds may hold parts of other areas,
    // is drawn in a patch of its bounds, of which only the area is kept: clipped to the area,
    // unless a glass lens, which blends by hand only when unclipped, is drawn there.
    const QRect bounds = area.boundingRect();
    const std::vector<Annotation> drawn = marksIn(marks, area);
    const bool clipped = area.rectCount() > 1 && std::ranges::none_of(drawn, [](const Annotation& m) {
        return m.kind == AnnotationKind::magnifier && m.loupe && m.loupe->look == LoupeStyle::Look::glass;
    });
    const bool apart = area.rectCount() > 1;
    const qsizetype stride = m_image.bytesPerLine();
    QImage target = apart
        ? QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied)
        : QImage(bits + stride * bounds.top() + qsizetype(bounds.left()) * 4, bounds.width(), bounds.height(), stride,
              QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return false;
    for (const QRect& r : clipped ? area : QRegion(bounds))
        copyPixels(under, r, target, r.topLeft() - bounds.topLeft());
    QPainter painter(&target);
    painter.translate(-bounds.topLeft());
    if (clipped)
        painter.setClipRegion(area);
    paintArea(painter, under, drawn, marks, area, false);
    painter.end();
    if (apart)
        patch = std::move(target);
    return true;
}

void ShotRenderCache::drawInPlace(const QImage& under, const std::vector<Annotation>& marks, const QRegion& area)
{
    for (const QRect& r : area)
        copyPixels(under, r, m_image, r.topLeft());
    QPainter painter(&m_image);
    painter.setClipRegion(area);
    paintArea(painter, under, marksIn(marks, area), marks, area, true);
}

std::optional<ShotRenderCache::AddedPictures> ShotRenderCache::planAddedPictures(const std::vector<Annotation>& marks,
    bool onCapture) const
{
    // A shot of picture layers alone is its base with the corners filled: those put on top of the
    // last are drawn over the base, by one painter over the whole of it as a flatten draws them,
    // and nothing under them is drawn again. What they may change is then copied to the picture,
    // and a filled corner they touch is filled again from it.
    if (marks.size() <= m_marks.size() || !std::ranges::all_of(marks, isPicture)
        || !std::equal(m_marks.begin(), m_marks.end(), marks.begin())
        || (onCapture ? !m_marks.empty() : m_base.isNull() || m_basePictures != m_marks))
        return std::nullopt;
    AddedPictures plan;
    plan.marks = marks;
    plan.added.assign(marks.begin() + std::ptrdiff_t(m_marks.size()), marks.end());
    for (const Annotation& mark : plan.added)
        plan.drawn |= reach(mark, m_image.size(), m_scale) & m_image.rect();
    if (m_corners) {
        const std::array<QRect, 4> cornerAreas
            = AnnotationRenderer::windowCornerAreas(m_image.size(), m_corners->pixels, m_corners->radius);
        for (size_t c = 0; c < cornerAreas.size(); ++c)
            plan.touched[c] = !cornerAreas[c].isEmpty() && plan.drawn.intersects(cornerAreas[c]);
        // Corners so close that one samples inside another's fill are only filled all together.
        const bool overlap = std::ranges::any_of(cornerAreas, [&](const QRect& a) {
            return std::ranges::count_if(cornerAreas, [&](const QRect& b) { return a.intersects(b); }) > 1;
        });
        if (std::ranges::any_of(plan.touched, std::identity {}) && overlap)
            return std::nullopt;
        for (size_t c = 0; c < cornerAreas.size(); ++c)
            if (plan.touched[c])
                plan.drawn |= cornerAreas[c];
    }
    return plan;
}

void ShotRenderCache::drawPictures(QImage& base, const QImage& capture, const std::vector<Annotation>& added, double scale)
{
    QPainter painter(&base);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    AnnotationRenderer::draw(added, capture, painter, std::nullopt, std::nullopt, scale);
}

QRegion ShotRenderCache::putInAddedPictures(const AddedPictures& plan)
{
    m_basePictures = plan.marks;
    (void)m_image.bits(); // detached already: this gives the picture a key of its own
    for (const QRect& r : plan.drawn)
        copyPixels(m_base, r, m_image, r.topLeft());
    if (std::ranges::any_of(plan.touched, std::identity {}))
        AnnotationRenderer::fillWindowCornersInPlace(m_image, m_corners->pixels, m_corners->radius, plan.touched);
    ++m_partialRenders;
    return plan.drawn;
}

std::optional<QRegion> ShotRenderCache::drawAddedPictures(const QImage& capture, const std::vector<Annotation>& marks)
{
    std::optional<AddedPictures> plan = planAddedPictures(marks, false);
    if (!plan)
        return std::nullopt;
    drawPictures(m_base, capture, plan->added, m_scale);
    return putInAddedPictures(*plan);
}

bool ShotRenderCache::startAddedPictures(const QImage& capture, const std::vector<Annotation>& marks, double scale,
    const std::optional<WindowCorners>& corners, std::function<void(int serial)> madeOnPool)
{
    // The same pictures asked for again: they are still being drawn.
    if (m_pending && marks == m_pending->plan.marks && sameBase(capture, scale, corners))
        return true;
    finishAddedPictures();
    if (!sameBase(capture, scale, corners) || marks == m_marks || capture.format() != QImage::Format_ARGB32_Premultiplied
        || m_image.size() != capture.size() || !dirtyAreas(marks))
        return false;
    // The first pictures on a shot without marks have the capture for their base; a shot shown as
    // the capture itself (no corners filled) is then made whole there too.
    const bool onCapture = m_marks.empty() && m_base.isNull();
    const bool shownOwned = m_image.format() == QImage::Format_ARGB32_Premultiplied && m_image.isDetached();
    if (!shownOwned && !(onCapture && !m_corners))
        return false;
    std::optional<AddedPictures> plan = planAddedPictures(marks, onCapture);
    if (!plan)
        return false;
    // The base goes to the pool's thread, which draws on it alone; the picture shown meanwhile is
    // the last one, and whatever asks for this one takes the base back first.
    auto draw = [base = std::exchange(m_base, QImage()), capture, added = plan->added, scale, onCapture,
                    whole = !shownOwned]() mutable {
        DrawnPictures drawn;
        drawn.base = onCapture ? capture.copy() : std::move(base);
        drawPictures(drawn.base, capture, added, scale);
        if (whole)
            drawn.shown = drawn.base.copy();
        return drawn;
    };
    const int serial = ++m_pendingSerial;
    auto made = [madeOnPool = std::move(madeOnPool), serial] {
        if (madeOnPool)
            madeOnPool(serial);
    };
    m_pending = Pending { std::move(*plan), PoolJob<DrawnPictures>::start(std::move(draw), std::move(made)), serial };
    return true;
}

bool ShotRenderCache::finishAddedPictures(int serial)
{
    if (!m_pending || m_pending->serial != serial)
        return false;
    finishAddedPictures();
    return true;
}

void ShotRenderCache::finishAddedPictures()
{
    if (!m_pending)
        return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    DrawnPictures made = pending.job->take();
    m_base = std::move(made.base);
    const qint64 before = m_image.cacheKey();
    QRegion drawn;
    if (made.shown.isNull()) {
        drawn = putInAddedPictures(pending.plan);
    } else {
        m_image = std::move(made.shown);
        m_basePictures = pending.plan.marks;
        ++m_partialRenders;
        drawn = pending.plan.drawn;
    }
    m_changes.push_back({ before, m_image.cacheKey(), std::move(drawn) });
    if (m_changes.size() > keptChanges)
        m_changes.pop_front();
    m_marks = std::move(pending.plan.marks);
}

bool ShotRenderCache::makeBase(const QImage& capture, const std::vector<Annotation>& pictures)
{
    std::optional<QImage> base = AnnotationRenderer::flatten(capture, pictures, std::nullopt, std::nullopt, m_scale);
    if (!base) {
        dropBase();
        return false;
    }
    m_base = std::move(*base);
    m_basePictures = pictures;
    return true;
}

void ShotRenderCache::dropBase()
{
    m_base = QImage();
    m_basePictures.clear();
}

void ShotRenderCache::drawBase(const QImage& capture, const std::vector<Annotation>& pictures, const QRegion& area,
    uchar* bits) const
{
    // Through a view of the whole base, so that each picture's layer is cut, and its shadow
    // blurred and its rows sampled, exactly as in a flatten; only the area is written.
    QImage whole(bits, m_base.width(), m_base.height(), m_base.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    for (const QRect& r : area)
        copyPixels(capture, r, whole, r.topLeft());
    const std::vector<Annotation> drawn = marksIn(pictures, area);
    if (drawn.empty())
        return;
    QPainter painter(&whole);
    painter.setClipRegion(area);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    AnnotationRenderer::draw(drawn, capture, painter, std::nullopt, std::nullopt, m_scale);
}

bool ShotRenderCache::redraw(const QImage& capture, const std::vector<Annotation>& marks, const std::vector<Redraw>& areas)
{
    // The picture layers are drawn again in the base, where they changed, and the areas start from
    // it: a picture that did not change is not drawn again. A base of other pictures than those of
    // the last update or of this one is made anew. The base is brought up to date in every area
    // before any area reads it, since a redaction reads it beyond its area.
    const std::vector<Annotation> pictures = picturesOf(marks);
    if (pictures.empty()) {
        dropBase();
    } else if (m_basePictures != pictures) {
        if (m_base.isNull() || m_basePictures != picturesOf(m_marks)) {
            if (!makeBase(capture, pictures))
                return false;
        } else {
            uchar* const baseBits = m_base.bits(); // detached already: no job copies it
            std::atomic<int> nextArea = 0;
            forEachChunk(int(areas.size()), 1, [&](int, int) {
                for (int i; (i = nextArea.fetch_add(1)) < int(areas.size());)
                    drawBase(capture, pictures, areas[size_t(i)].area, baseBits);
            });
            m_basePictures = pictures;
        }
    }
    const QImage& under = pictures.empty() ? capture : m_base;
    const std::vector<Annotation> othersAlone = pictures.empty() ? std::vector<Annotation> {} : othersOf(marks);
    const std::vector<Annotation>& others = pictures.empty() ? marks : othersAlone;

    // Areas drawn apart are independent, so each is drawn on its own core: each reads only the
    // pixels it is drawn over and writes only itself. The areas drawn in the picture's own painter
    // share it, so they are drawn one after the other, by one core beside the others.
    std::vector<size_t> apart;
    for (size_t i = 0; i < areas.size(); ++i)
        if (!areas[i].inPlace)
            apart.push_back(i);
    const bool anyInPlace = apart.size() < areas.size();
    uchar* const bits = m_image.bits(); // detached already: no job copies it
    std::vector<std::optional<QImage>> patches(areas.size());
    std::vector<char> drawnApart(areas.size(), 1);
    // Each core takes the next job as it becomes free, largest first, so one large job does not hold
    // back the small ones queued behind it on the same core.
    const int jobs = int(apart.size() + (anyInPlace ? 1 : 0));
    std::ranges::stable_sort(apart, std::greater {}, [&](size_t i) { return pixelCount(areas[i].area); });
    std::atomic<int> nextJob = 0;
    forEachChunk(jobs, 1, [&](int, int) {
        for (int job; (job = nextJob.fetch_add(1)) < jobs;) {
            if (anyInPlace && job == 0) {
                for (const Redraw& area : areas)
                    if (area.inPlace)
                        drawInPlace(under, others, area.area);
                continue;
            }
            const size_t i = apart[size_t(job - (anyInPlace ? 1 : 0))];
            drawnApart[i] = drawApart(under, others, areas[i].area, bits, patches[i]);
        }
    });
    const QSize size = m_image.size();
    const std::array<QRect, 4> cornerAreas = m_corners
        ? AnnotationRenderer::windowCornerAreas(size, m_corners->pixels, m_corners->radius)
        : std::array<QRect, 4> {};
    for (size_t i = 0; i < areas.size(); ++i) {
        const QRegion& area = areas[i].area;
        if (!drawnApart[i])
            return false;
        if (patches[i]) {
            const QPoint origin = area.boundingRect().topLeft();
            for (const QRect& r : area)
                copyPixels(*patches[i], r.translated(-origin), m_image, r.topLeft());
        }
        if (m_corners) {
            WindowCornerSet redrawn {};
            for (size_t c = 0; c < cornerAreas.size(); ++c)
                redrawn[c] = !cornerAreas[c].isEmpty() && holdsWhole(area, cornerAreas[c]);
            AnnotationRenderer::fillWindowCornersInPlace(m_image, m_corners->pixels, m_corners->radius, redrawn);
        }
        ++m_partialRenders;
    }
    return true;
}

}
