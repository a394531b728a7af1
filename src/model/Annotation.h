#pragma once
// One mark on a screenshot or on the canvas around it. A document keeps its marks as an ordered list
// of these values: later marks are drawn over earlier ones within a pass and are hit first. Marks are
// copied freely (undo snapshots, renders, the agent's revisions) and never shared.
//
// Every position (`frame`, `tip`, `source`, `points`) is in unit coordinates of the mark's space:
// fractions of its width and height, origin top-left, y down. The space is the screenshot, or the
// whole canvas when `onCanvas` is true. The space's size is never stored; whoever converts to points
// passes it in.
//
// What `frame` means depends on the kind: the marked rectangle for most; for an arrow or a pencil the
// bounding box of its points; for a step only its origin (the badge centre); for text only its origin
// (the box's top-left corner; the size is measured from the text); for a magnifier the lens.
#include "model/AnnotationColor.h"
#include "model/AnnotationKind.h"
#include "model/Color.h"
#include "model/Geometry.h"
#include "model/ImageLayerStyle.h"
#include "model/Json.h"
#include "model/LoupeStyle.h"
#include "model/PopOutStyle.h"
#include "model/StrokeWeight.h"
#include "model/TextStyle.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixoranda {

struct Annotation {
    QUuid id;
    AnnotationKind kind = AnnotationKind::box;
    Rect frame;
    AnnotationColor color = AnnotationColor::red;
    std::optional<std::int64_t> number;      // step: the badge's number
    std::optional<QString> text;             // text
    std::optional<Point> tip;                // text: a point kept with the mark and moved with it
    std::optional<double> wrapWidth;         // text: maximum line width in points
    std::optional<TextStyle> textStyle;      // text: absent is the default style
    std::optional<QString> colorHex;         // a custom colour replacing `color` when it parses
    std::optional<double> rotation;          // degrees clockwise about the hit bounds' centre
    std::optional<QUuid> attachedTo;         // the text mark this mark belongs to
    std::optional<QString> imageID;          // image: key in the image-layer store
    std::optional<ImageLayerStyle> imageStyle; // image: absent is the default picture style
    std::optional<bool> onCanvas;            // absent or false: on the screenshot
    std::optional<Rect> source;              // magnifier: the enlarged area
    std::optional<LoupeStyle> loupe;         // magnifier
    std::optional<PopOutStyle> popOut;       // pop-out: absent is the default style
    std::optional<std::vector<Point>> points; // arrow: start, end (and control when curved); pencil: the stroke
    std::optional<StrokeWeight> weight;      // absent behaves as medium
    std::optional<QString> elementLabel;     // the interface element the mark was placed on; never drawn

    friend bool operator==(const Annotation&, const Annotation&) = default;

    // A new mark with a fresh id and every optional field absent.
    static Annotation make(AnnotationKind kind, const Rect& frame, AnnotationColor color);

    bool isOnCanvas() const { return onCanvas.value_or(false); }

    // Geometry shared by the editor, the renderer, the SVG writer and the agent server, so they
    // agree on what a mark means. Pure; each returns a fact or a new value.

    // A magnifier whose lens is centred over its spot: glass look, or classic placed in place.
    bool isInPlaceMagnifier() const;
    // `frame` width over the width of `source` (the middle half of the frame when absent); 1 when
    // that width is not positive.
    double magnification() const;
    // An arrow switched between straight ([start, end]) and curved ([start, end, control]) in a
    // space of width × height (any unit; only the ratio counts), its frame refitted to the path.
    // Any other mark, or an arrow already in that form, is returned unchanged.
    Annotation withArrowCurve(bool curved, double width, double height) const;
    // `rotation` for box, text and image marks and for marks attached to a text mark; 0 otherwise.
    double effectiveRotation() const;
    Annotation offsetBy(double dx, double dy) const;
    // The polyline of a point-based mark: 25 samples of the curve for 3 points, the first two
    // points for 2 or more than 3, the stored points for fewer than 2.
    std::vector<Point> arrowPath() const;
    bool isRotatable() const { return pixoranda::isRotatable(kind); }
    // The colour the mark is drawn in: `textColor` for text, else a parsable `colorHex`, else the palette.
    Color displayColor() const;
    // The letters of a text mark: its style's parsable colour, else the palette colour.
    Color textColor() const;
};

// An angle in degrees brought into (−180, 180], less than half a degree counting as upright (0).
double normalizedRotation(double degrees);

// The zero rectangle for no points, a zero-size rectangle at a single point, else the bounding box.
Rect pointsBoundingRect(const std::vector<Point>& points);

// "id", "kind", "frame" and "color" are required; every other key is written only when present and
// read as absent when missing or null. Unknown raw strings for "kind", "color" or "weight" fail the
// mark; a damaged magnifier or pop-out style never does.
void to_json(Json& j, const Annotation& mark);
void from_json(const Json& j, Annotation& mark);

// Consistent with ==: rectangles are hashed in their standardised form.
size_t qHash(const Annotation& mark, size_t seed = 0) noexcept;

}
