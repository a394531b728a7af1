#pragma once
#include "model/Geometry.h"
#include "model/Json.h"
#include "model/SensitiveRegion.h"
#include "model/UIElementSnapshot.h"
#include "model/WindowRelation.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace pixoranda {

// One screenshot, or one opened picture, with what was known about the screen when it was taken.
// Every editor window, agent session and history entry starts from one. A plain value: copied,
// never shared, not stored (its image goes to the history as a file).
struct Capture {
    enum class Kind { window, display, area };
    static constexpr std::array<std::pair<Kind, std::string_view>, 3> kindNames { {
        { Kind::window, "window" }, { Kind::display, "display" }, { Kind::area, "area" },
    } };

    QImage image; // premultiplied ARGB, sRGB
    Rect rect;    // global display points; an opened picture: (0, 0, its size in points)
    Kind kind = Kind::area;
    std::optional<QString> appName;     // window captures: the owner application
    std::optional<QString> windowTitle; // window title, display name, "Selected Area" or file name
    QDateTime date;
    std::vector<UIElementSnapshot> elements; // in the order the walk recorded them
    std::optional<QString> elementsNote;     // why the elements cannot give hover highlights
    std::optional<Rect> windowFrame;         // the window under the capture, unit coordinates
    WindowRelation windowRelation;
    std::optional<double> windowCornerRadius; // points, measured from the window's picture
    std::vector<SensitiveRegion> sensitive;   // unit coordinates
    std::optional<Size> screenSize;           // points, when the builder knows it

    // Pixels per point: the image's pixel width over the rectangle's width (1 for an empty
    // rectangle), the same for both axes.
    double pixelDensity() const;
    Size pointSize() const;

    // A picture file as a capture, upright (its stored orientation applied), its size in points
    // read from the file's horizontal DPI (72 DPI is one pixel per point). Qt's formats, HEIC, HEIF,
    // AVIF and a PDF's first page. Absent when the file is not a readable picture, is cut short, or
    // would hold more than 1 GiB at the decode's peak (every copy the decode makes counts); the
    // caller tells the user. Slow for large pictures: callers on the GUI thread run it elsewhere.
    static std::optional<Capture> fromImageFile(const QString& path);
    // The same, reading from `source` (an open descriptor's /proc/self/fd entry, so that the file
    // read is the one that was checked) but naming and typing the picture by `path`.
    static std::optional<Capture> fromImageFile(const QString& path, const QString& source);
};

std::string_view rawValue(Capture::Kind kind);
std::optional<Capture::Kind> captureKindFromRawValue(std::string_view raw);

void to_json(Json& j, Capture::Kind kind);
void from_json(const Json& j, Capture::Kind& kind); // throws JsonError

}
