#pragma once
#include "editor/MarkSpace.h"
#include "model/CanvasLayout.h"
#include "model/DeviceFrame.h"
#include "model/Geometry.h"
#include "model/Mockup3D.h"
#include "model/WindowChrome.h"

#include <QPainterPath>
#include <QTransform>
#include <optional>

namespace pixoranda {

class EditorModel;

// What the placement is computed from: the model's presentation and the view's size. Kept apart
// from the model so that the layout rules can be checked as a pure function.
struct CanvasPlacementInputs {
    Size view;                        // the canvas view's size in points
    CanvasLayout layout;              // the model's canvas geometry
    std::optional<DeviceFrame> device;
    Size deviceShotSize;              // the shot before the device layout (crop and bar applied)
    std::optional<Rect> crop;
    bool chrome = false;              // a window title bar is drawn
    bool backgroundOn = true;
    std::optional<double> zoom;
    Size pan;
    Size shotOffset;
    bool fitToWindow = false;
    bool hasWindowFrame = false;
    std::optional<double> windowCornerRadius;
    bool textDraftOpen = false;
    Mockup3D mockup;

    static CanvasPlacementInputs of(const EditorModel& model, Size view);
};

// Where the canvas and the shot lie in the canvas view, in view points, recomputed whenever the
// model or the view's size changes, with the four mappings from view points to the unit
// coordinates of the two mark spaces. A plain value, so the pointer handlers can keep the one they
// started a gesture with.
struct CanvasPlacement {
    static constexpr double freeWidth = 56;
    static constexpr double freeHeight = 88;
    static constexpr double raisedBy = 12;

    Rect shotRect;     // the shot's layout rectangle; with a device frame the whole device
    Rect canvasRect;   // the background area
    double shotScale = 1;
    double zoomScale = 1;
    double fitScale = 1;
    double uiScale = 1;

    Rect imageRect;    // the shot picture with a drawn title bar
    double barHeight = 0;
    Rect contentRect;  // the shot picture without the bar
    Rect fullImageRect; // where the uncropped capture lies; shot unit coordinates are relative to it
    std::optional<Rect> visibleRect;        // with a device frame
    std::optional<QPainterPath> screenClip; // with a device frame
    std::optional<DeviceFrame::Layout> deviceLayout;
    double shotCornerRadius = 0;
    Matrix3x3 projection = identityMatrix3x3;
    Matrix3x3 inverseProjection = identityMatrix3x3;
    bool backgroundOn = true;

    static CanvasPlacement make(const CanvasPlacementInputs& in);

    // The corner radius of the canvas's rounded outline, 14 × uiScale × zoomScale.
    double canvasCornerRadius() const { return 14 * uiScale * zoomScale; }
    bool isTilted() const { return projection != identityMatrix3x3; }
    // The projection as Qt's matrix (the transpose of the row-major one).
    QTransform projectionTransform() const;

    // The point on the flat canvas under a view point; none outside the canvas while the
    // background is on.
    std::optional<Point> unprojectedPoint(Point p) const;
    // Shot unit coordinates; none unless the point lies over the visible shot.
    std::optional<Point> shotPoint(Point p) const;
    // Canvas unit coordinates; none without a background or outside the canvas. Ignores the tilt.
    std::optional<Point> canvasPoint(Point p) const;
    // Unit coordinates of a space without any containment test, for drags that leave their space.
    Point dragPoint(MarkSpace space, Point p) const;
    // The reference rectangle of a space: where its unit square lies in the view.
    const Rect& referenceRect(MarkSpace space) const { return space == MarkSpace::canvas ? canvasRect : fullImageRect; }
    // View points per point of a space.
    double spaceScale(MarkSpace space) const { return space == MarkSpace::canvas ? zoomScale : shotScale; }

    friend bool operator==(const CanvasPlacement& a, const CanvasPlacement& b);
};

// A unit point or rectangle of a space whose unit square lies at `reference` in the view.
Point viewPoint(const Rect& reference, Point unit);
Rect viewRect(const Rect& reference, const Rect& unit);
// (0, 0) when the reference has no positive width or height.
Point unitPoint(const Rect& reference, Point view);

}
