#pragma once
#include "model/Annotation.h"
#include "model/Geometry.h"
#include "render/ParallelBands.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace pixoranda {

// The edited shot that the editor shows: the capture with its shot marks flattened on it and, for
// a window, the corners outside its rounded outline filled. A full flatten of a 5K shot costs more
// than a frame, so after an edit only the area that changed is drawn again: the reach of the marks
// that came, went or changed (each in an area of its own while they lie apart), grown until it
// holds every lens and pop-out that shows any of it together with what they show, and every
// filled corner it touches. An area may be several rectangles: a callout lens whose spot changed
// is drawn again around its lens, not across all the shot between the two. The picture layers, a
// flatten's first pass under all other marks, are kept flattened on the capture as a base of their
// own, drawn again only where a picture changed. Within the area all other marks that paint into
// it are drawn again, in document order, over the base, so the result is pixel for pixel what a
// full flatten gives. A spotlight or pop-out dims the whole
// shot, but while some dimming stays, one that changes alters only its own reach. Edits whose
// effect is not local (the dimming comes or goes) and documents the partial redraw cannot
// reproduce exactly are flattened whole.
//
// The picture is updated in place: keep a copy of `image()` across an update and that update
// flattens the shot whole.
class ShotRenderCache final {
public:
    struct WindowCorners {
        Rect pixels;   // the window in the shot's pixels
        double radius; // its corner radius in pixels
        friend bool operator==(const WindowCorners&, const WindowCorners&) = default;
    };

    // The capture as it is, with no marks and no corners filled.
    void reset(const QImage& capture, double scale);
    // The capture with `marks` at `scale` pixels per point and the corners filled when given.
    const QImage& update(const QImage& capture, const std::vector<Annotation>& marks, double scale,
        const std::optional<WindowCorners>& corners);
    const QImage& image() const { return m_image; }

    // Starts drawing picture layers put on top of a shot of picture layers alone on a thread of
    // the pool, when `marks` are the last ones with such layers added (or goes on drawing them
    // when they are being drawn); false, with nothing started, when they changed otherwise.
    // `image()` stays the last picture until the next `update` or `finishAddedPictures` puts them
    // in; `madeOnPool` is called on the pool's thread, with the drawing's serial, once that no
    // longer waits.
    bool startAddedPictures(const QImage& capture, const std::vector<Annotation>& marks, double scale,
        const std::optional<WindowCorners>& corners, std::function<void(int serial)> madeOnPool);
    bool drawsAddedPictures() const { return m_pending.has_value(); }
    // Puts in the picture layers being drawn, waiting for them, or drawing them here when no thread
    // of the pool has begun.
    void finishAddedPictures();
    // The same for the drawing of that serial only; false when it is not the one under way.
    bool finishAddedPictures(int serial);

    // How often the picture was flattened whole and redrawn in part (for tests and benchmarks).
    int fullRenders() const { return m_fullRenders; }
    int partialRenders() const { return m_partialRenders; }

    // The pixels drawn again since the picture's key was `from`, through the updates up to the key
    // `to`, which must be its key now: a view of the picture then redraws only those. Absent when
    // that is not known: the picture was flattened whole meanwhile, or the updates were too many.
    std::optional<QRegion> changedBetween(qint64 from, qint64 to) const;

private:
    // The area to draw again, and whether in the picture's own painter (clipped to the area)
    // rather than apart from the other areas.
    struct Redraw {
        QRegion area;
        bool inPlace = false;
    };
    // Beyond this many changed marks their areas are drawn again as one.
    static constexpr std::size_t maxSeparateAreas = 64;

    bool sameBase(const QImage& capture, double scale, const std::optional<WindowCorners>& corners) const;
    bool isPatchable(const QImage& capture) const;
    void renderWhole(const QImage& capture, const std::vector<Annotation>& marks);
    // What to draw again for the new marks, in areas that do not meet; absent when only a whole
    // flatten is exact.
    std::optional<std::vector<Redraw>> dirtyAreas(const std::vector<Annotation>& marks) const;
    // The area grown to hold every lens and pop-out that shows any of it with what it shows, and
    // every filled corner it touches.
    QRegion grownArea(QRegion area, const std::vector<Annotation>& marks) const;
    // Picture layers put on top of a shot of picture layers alone: the marks with them, those
    // added, the pixels they may change and the filled corners they touch.
    struct AddedPictures {
        std::vector<Annotation> marks;
        std::vector<Annotation> added;
        QRegion drawn;
        std::array<bool, 4> touched {};
    };
    // Absent when the marks did not change so; `onCapture`: the first pictures of a shot without
    // marks, drawn on the capture.
    std::optional<AddedPictures> planAddedPictures(const std::vector<Annotation>& marks, bool onCapture) const;
    // What the pool's thread made: the base with the pictures, and the shot made whole when the
    // one shown was the capture itself.
    struct DrawnPictures {
        QImage base;
        QImage shown;
    };
    static void drawPictures(QImage& base, const QImage& capture, const std::vector<Annotation>& added, double scale);
    // Copies what the pictures drawn on the base changed to the picture; gives those pixels.
    QRegion putInAddedPictures(const AddedPictures& plan);
    // Draws the picture layers put on top over the picture, and gives the pixels they may change;
    // absent when the marks did not change so.
    std::optional<QRegion> drawAddedPictures(const QImage& capture, const std::vector<Annotation>& marks);
    // The base made whole for these pictures; false, without a base, when a bitmap cannot be made.
    bool makeBase(const QImage& capture, const std::vector<Annotation>& pictures);
    void dropBase();
    // Draws the area of the base, whose pixels `bits` points to, again with these pictures.
    void drawBase(const QImage& capture, const std::vector<Annotation>& pictures, const QRegion& area,
        uchar* bits) const;
    // Draws the areas again; false when a patch cannot be made.
    bool redraw(const QImage& capture, const std::vector<Annotation>& marks, const std::vector<Redraw>& areas);
    std::vector<Annotation> marksIn(const std::vector<Annotation>& marks, const QRegion& area) const;
    // Draws `drawn`, the marks that paint into the area, of the document's `marks` other than its
    // picture layers, over `under`, the capture with those flattened on it.
    void paintArea(QPainter& painter, const QImage& under, const std::vector<Annotation>& drawn,
        const std::vector<Annotation>& marks, const QRegion& area, bool inPlace) const;
    // Draws an area of its own into the picture, whose pixels `bits` points to, or for an area of
    // several rectangles into `patch`, its bounding rectangle of which only the area is right;
    // false when a patch cannot be made.
    bool drawApart(const QImage& under, const std::vector<Annotation>& marks, const QRegion& area, uchar* bits,
        std::optional<QImage>& patch) const;
    void drawInPlace(const QImage& under, const std::vector<Annotation>& marks, const QRegion& area);

    // An update that redrew the picture in part: its keys before and after, and the pixels drawn.
    struct Change {
        qint64 from = 0;
        qint64 to = 0;
        QRegion area;
    };
    static constexpr std::size_t keptChanges = 16;

    QImage m_image;
    std::deque<Change> m_changes; // oldest first; cleared by a whole flatten
    qint64 m_captureKey = 0;
    std::vector<Annotation> m_marks;
    double m_scale = 0;
    std::optional<WindowCorners> m_corners;
    // The capture with the shot's picture layers alone flattened on it, while it holds any: the
    // first pass of a flatten, under every other mark. Areas drawn again start from it, so a
    // picture that did not change is not drawn again.
    QImage m_base;
    std::vector<Annotation> m_basePictures; // the picture layers the base holds, in order
    // Picture layers being drawn over the base on the pool, which holds the base meanwhile.
    struct Pending {
        AddedPictures plan;
        std::shared_ptr<PoolJob<DrawnPictures>> job;
        int serial = 0;
    };
    std::optional<Pending> m_pending;
    int m_pendingSerial = 0;
    bool m_valid = false;
    int m_fullRenders = 0;
    int m_partialRenders = 0;
};

}
