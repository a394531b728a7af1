#pragma once
// The agent's edit language: a list of operation objects ({"op": "box", "target": {"element": 12}})
// applied one by one to a session's document state. Each operation works on a copy of the state and
// either succeeds, its copy becoming the state, or fails with one sentence and leaves nothing behind;
// a failure never stops the batch. The field readers here are shared by every operation.
//
// Geometry: marks are stored in unit coordinates of their layer (the shot, or the whole canvas for
// background-layer marks). Agents give capture pixels (the default) or fractions; sizes in points
// refer to the shot's point size, or to the canvas size on the background layer.
#include "mcp/EditState.h"
#include "model/Annotation.h"
#include "model/Capture.h"
#include "model/ImageLayerStyle.h"
#include "model/Json.h"
#include "model/LoupeStyle.h"
#include "model/PopOutStyle.h"
#include "model/StrokeWeight.h"
#include "model/TextStyle.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pixoranda {

struct MCPOperationResult {
    int index = 0;  // position in the submitted list
    std::string op; // the "op" text as sent, "?" when it was missing or not a string
    bool ok = false;
    std::optional<std::string> markID;
    std::optional<std::string> message; // a note on success, the error sentence on failure

    // "index", "op", "ok"; "mark_id" when present; the message as "note" or "error".
    Json json() const;
};

// A picture file opened for reading after every check: its resolved path and an open descriptor of
// a regular file inside an allowed folder. Callers decode what they read through the descriptor, so
// the file that was checked is the file that is read. Move-only; closes the descriptor.
class PictureFile final {
public:
    PictureFile(QString path, int descriptor);
    PictureFile(PictureFile&& other) noexcept;
    PictureFile& operator=(PictureFile&& other) noexcept;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile();

    const QString& path() const { return m_path; }
    int descriptor() const { return m_descriptor; }
    // The whole file from its start; empty on a read error.
    QByteArray readAll() const;
    // The picture the file holds, upright and at most 4000 pixels on its longest side (a PDF's
    // first page); nothing when it cannot be read as one.
    std::optional<QImage> picture() const;

private:
    QString m_path;
    int m_descriptor = -1;
};

// The largest picture file read for an agent.
inline constexpr qint64 maxPictureFileBytes = qint64(256) << 20;

// The folders pictures may be read from: Desktop, Downloads, Pictures, Documents, then the desktop
// screenshot tool's folder; each resolved, and left out when missing or when it is "/", the home
// folder or above it (a user-dirs entry set to the home folder must not open the whole home).
QStringList allowedImageFolders();

struct MCPOperations {
    using SessionRenderer = std::function<std::optional<QImage>(const std::string& sessionID)>;

    std::shared_ptr<const Capture> capture;
    // The latest revision of another session, for pictures placed from it.
    SessionRenderer renderSession = [](const std::string&) { return std::optional<QImage>(); };

    // What applying one operation gave: the mark it made, edited or removed, and a note.
    struct Outcome {
        std::optional<QUuid> markID;
        std::optional<std::string> note;
    };

    // A colour as given: the palette entry and, for a hex colour, its "#RRGGBB" text.
    struct ParsedColor {
        AnnotationColor color = AnnotationColor::blue;
        std::optional<QString> hex;
        friend bool operator==(const ParsedColor&, const ParsedColor&) = default;
    };

    // The 16 operations that create marks.
    static std::span<const std::string_view> markOpNames();
    static bool isMarkOp(std::string_view name);

    // Applies every operation in order, then lays the marks out once more (attached marks follow
    // their text, steps are numbered); one result per operation.
    std::vector<MCPOperationResult> apply(std::span<const Json> operations, EditState& state) const;
    // One operation on `state`, which may be left half changed when it throws MCPOperationError.
    Outcome applyOne(std::string_view name, const Json& operation, EditState& state) const;

    // The object under `field`, else the operation itself when it holds "element", "rect" or
    // "point", else nothing.
    static const Json* targetObject(const Json& operation, std::string_view field);
    // The unit rect a target names; a point is a rect of no size. `field` names it in messages.
    Rect resolveTarget(const Json* target, const Json& operation, bool background, std::string_view field) const;
    // Capture pixels or fractions to fractions, by the "units" of `unitsHolder`.
    std::vector<double> parseUnits(std::vector<double> numbers, const Json& unitsHolder, bool background) const;
    // True for the background layer.
    static bool parseLayer(const Json& operation);
    static std::optional<ParsedColor> parseColor(const std::optional<std::string>& text);
    // The operation's "color" into the mark's palette colour and hex; nothing when it has none.
    static void applyColor(Annotation& mark, const Json& operation);
    static std::optional<StrokeWeight> parseWeight(const Json& operation);
    static TextStyle parseFont(const Json& operation, TextStyle base);
    static LoupeStyle parseLoupe(const Json& operation, LoupeStyle base);
    static PopOutStyle parsePopOutStyle(const Json& operation, PopOutStyle base);
    // Degrees to the range (−180, 180], a result within 0.5 of 0 becoming 0.
    static double normalizedRotation(double degrees);
    // The mark named by "mark_id" (or "id"): a case-insensitive prefix of more than five
    // characters that matches exactly one mark.
    static Annotation findMark(const Json& operation, const EditState& state);

    // Opens a picture the agent named, after the privacy and file checks.
    static PictureFile loadImageFile(const QString& path);
    // The entry of the file's folder whose name equals the file's once no-break spaces are plain
    // spaces and both are composed (NFC); nothing when there is none.
    static std::optional<QString> findFileByLooseName(const QString& path);

    // Where an arrow end stops: on the line from the rect's centre toward `toward`, 6 points
    // outside the rect, or `toward` itself when it is nearer. Unit coordinates of a layer of
    // `space` points.
    static Point arrowEndpoints(const Rect& rect, Point toward, Size space);

    // The handlers.
    Outcome addAreaMark(std::string_view name, const Json& operation, EditState& state) const;
    Outcome addPopOut(const Json& operation, EditState& state) const;
    Outcome addArrow(const Json& operation, EditState& state) const;
    Outcome addStep(const Json& operation, EditState& state) const;
    Outcome addText(const Json& operation, EditState& state) const;
    Outcome addMagnifier(const Json& operation, EditState& state) const;
    Outcome addPencil(const Json& operation, EditState& state) const;
    Outcome addImage(const Json& operation, EditState& state) const;
    // Adds the highlight a "highlight" value asks for just before its text mark: yellow, or the
    // colour a text names; false or 0 adds none.
    static void attachHighlight(const Json& value, const Annotation& text, std::vector<Annotation>& marks);
    // Refuses a label text too long to lay out: the same bound for a new label and a changed one.
    static void checkLabelLength(const QString& text);
    // "zoom" when given: 1.2 to 8.
    static std::optional<double> parseZoom(const Json& operation);
    // "corner_radius" (0 to 200), "shadow", "border" and "opacity" (0.1 to 1) of a picture.
    static void parseImageStyle(const Json& operation, ImageLayerStyle& style);
    // The picture's pixel size, or the size of the picture inside its device when it has one.
    static Size framedPictureSize(const QImage& picture, const ImageLayerStyle& style);

    // Changes the look of a mark: colour, weight, rotation and the fields of its kind.
    Outcome updateMark(const Json& operation, EditState& state) const;
    // Shifts a mark and the marks attached to it, in units of the mark's own layer; a callout
    // lens moves away from the spot it enlarges.
    Outcome moveMark(const Json& operation, EditState& state) const;

    // The whole picture and the mark list as a whole.
    // Removes the mark and the marks attached to it.
    static Outcome removeMark(const Json& operation, EditState& state);
    // Every mark, the background's ("layer": "background") or the screenshot's (any other layer).
    static void clearMarks(const Json& operation, EditState& state);
    // Covers the capture's sensitive regions that no redact mark covers yet.
    Outcome hideSensitive(EditState& state) const;
    static void setBackground(const Json& operation, EditState& state);
    void setCrop(const Json& operation, EditState& state) const;
    void setDevice(const Json& operation, EditState& state) const;
    // The device fields of a picture placed on the shot, checked against its pixel size.
    static void parseDevice(const Json& operation, const QImage& picture, ImageLayerStyle& style);
    // Padding, shot size, shadow, window frame, fitting, auto-balance, tilt and position; nothing
    // for another name.
    std::optional<Outcome> applySetting(std::string_view name, const Json& operation, EditState& state) const;

    // A coordinate, size or offset about to be stored: fails with "<field>: the number is out of
    // range." when it is not finite or beyond ±1,000,000 in its own unit.
    static double checkedNumber(double value, std::string_view field);

    // The size in points of a layer: the shot's, or the canvas's for the background.
    Size layerSize(bool background, const EditState& state) const;
};

// A mark id as results report it: 36 characters, upper-case hexadecimal with hyphens.
std::string markIDText(const QUuid& id);

}
