#pragma once
#include "export/ExportOptions.h"
#include "render/OutputRecipe.h"

#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// Turns a finished screenshot into the bytes of an export file. The renderer composes the picture
// (marks, backdrop, frames) and brings it to the density `exportDensity` gives; encodeExport then
// flattens it where the format or the options want it opaque and encodes it with the density
// recorded where the format has room for one (PNG, JPEG, TIFF, BMP, and the PDF page size).
// Nothing here raises: every failure gives none, and the caller reports it. Any thread.

// The density step of an export: the output's pixels per point, and the factor the rendered
// picture must be resampled by first (none: keep it). Retina keeps the capture's scale; otherwise a
// capture denser than 1 pixel per point is brought down to 1.
struct ExportDensity {
    double outputScale = 1;
    std::optional<double> resampleFactor;
    bool operator==(const ExportDensity&) const = default;
};
ExportDensity exportDensity(const ExportOptions& options, double scale);

// False for the formats without transparency (jpeg, pdf, bmp), else the options' keepTransparency.
bool keepsAlpha(const ExportOptions& options);

// The lossy quality the encoders get, 0.1...1: quality 10 or less (or not a number) is 0.1,
// above 100 is 1.
double lossyCompressionQuality(double quality);

// rendered: the finished picture at the output density; outputScale: its pixels per point (the
// file records 72 × outputScale dots per inch). svg gives none: an SVG document is written from the
// recipe by the SVG writer, not from a rendered picture.
std::optional<QByteArray> encodeExport(const QImage& rendered, const ExportOptions& options, double outputScale);

// The file of a finished screenshot, `scale` its pixels per point: svg is written by the SVG writer
// from the shot and the recipe; every other format is rendered (with the canvas marks over it when
// the style has a background), brought to the output density and encoded as above.
std::optional<QByteArray> encodeExport(const QImage& shot, const OutputRecipe& recipe, const ExportOptions& options,
    double scale);

// The picture over opaque white, in an opaque format of its pixel size.
std::optional<QImage> flattenOntoWhite(const QImage& image);

// A one-page PDF whose page is the picture's pixel size divided by the scale, in points, filled by
// the picture. The pixels are embedded without loss, as a deflated RGB image with PNG's row
// filters; a transparent picture is embedded as it shows over white.
std::optional<QByteArray> encodePDF(const QImage& image, double scale);

}
