#pragma once
// The SVG export: one document that looks like the finished PNG but keeps the simple marks as
// vector elements. The shot, the backdrop and every mark plain SVG cannot express (redactions,
// magnifiers, pictures, pop-outs, and everything once a frame or the tilt is drawn) are rendered
// once and embedded as a PNG; highlights, strokes, spotlight dimming, step badges and texts are
// written over it. The element writer reuses the painter's arrow heads, pencil smoothing and text
// lines, so vector and raster output agree.
//
// Every function is pure and runs on any thread. Every text written is stripped of the characters
// XML forbids, so the document always parses.
#include "export/ExportOptions.h"
#include "model/Annotation.h"
#include "model/Color.h"
#include "model/TextStyle.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pixoranda {

struct OutputRecipe;

// The kinds always drawn into the embedded picture: redact, magnifier, image and popOut.
const std::unordered_set<AnnotationKind>& svgRasterKinds();

// The document for the shot with the recipe applied, `scale` its pixels per point; of the options
// only `retina` is read. Absent only when the embedded PNG cannot be made.
std::optional<QByteArray> writeSVG(const QImage& shot, const OutputRecipe& recipe, const ExportOptions& options,
    double scale);

// The elements of the vector marks in a pixel space of `width` × `height`, in five passes:
// spotlight dimming, highlights, strokes, step badges, texts; array order within a pass.
QString svgElements(const std::vector<Annotation>& marks, double width, double height, double scale);

// Rounded to hundredths (halves away from zero); whole values as integers, others in the
// shortest form that reads back.
QString svgNumber(double value);
// "#rrggbb", each component × 255 truncated.
QString svgColor(const Color& color);
// " transform=\"rotate(a cx cy)\"" for a mark that is turned, else empty.
QString svgRotate(const Annotation& mark, double cx, double cy);
// M, L, Q, C and Z commands without separators. Qt keeps quadratic curves as cubics and closes a
// subpath with a line back to its start; both are written the short way again.
QString svgPathData(const QPainterPath& path);
// The lines the text helper breaks the text into at `width` points, without line breaks.
QStringList svgTextLines(const QString& text, const TextStyle& style, double width);

// The text without the characters XML forbids, with &, <, > and " escaped.
QString svgEscaped(const QString& text);

}
