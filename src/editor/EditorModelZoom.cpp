// The view's zoom and pan, and the shot's place inside its background.
#include "editor/EditorModel.h"

#include "model/Mockup3D.h"

#include <algorithm>

namespace pixoranda {

namespace {

constexpr double minimumZoom = 0.25;
constexpr double maximumZoom = 4;
// Scales this close to the fit count as fitting: repeated zoom steps land near it, not on it.
constexpr double fitTolerance = 0.001;
constexpr double panReach = 100; // view points beyond half the scaled shot

}

double EditorModel::effectiveScale() const { return m_zoom.value_or(m_fitScale); }

bool EditorModel::isZoomedIn() const { return effectiveScale() > m_fitScale + fitTolerance; }

// None means following the fit scale. The pan test reads m_zoom after it is published: with a fit
// of 0.5, a zoom of 0.5005 is within the tolerance, so the pan goes back to zero.
void EditorModel::setZoom(std::optional<double> zoom)
{
    commitTextDraft(false);
    if (zoom)
        zoom = std::clamp(*zoom, minimumZoom, maximumZoom);
    publish(m_zoom, zoom);
    if (!m_zoom || *m_zoom <= m_fitScale + fitTolerance)
        setPan({});
}

// Steps from the scale in effect, so the first step away from the fit turns it into an explicit
// zoom. With a fit of 0.1, a factor of 1.25 gives 0.125, which setZoom raises to 0.25.
void EditorModel::zoomBy(double factor) { setZoom(effectiveScale() * factor); }

void EditorModel::panBy(double dx, double dy)
{
    if (!isZoomedIn())
        return;
    Size shot = m_capture.pointSize();
    if (const std::optional<Rect> cropped = crop())
        shot = { shot.width * cropped->width(), shot.height * cropped->height() };
    const double scale = effectiveScale();
    // A shot 800 points wide at scale 2 can be panned 800 * 2 * 0.5 + 100 = 900 view points either
    // way.
    const double limitX = shot.width * scale * 0.5 + panReach;
    const double limitY = shot.height * scale * 0.5 + panReach;
    setPan({ std::clamp(m_pan.width + dx, -limitX, limitX), std::clamp(m_pan.height + dy, -limitY, limitY) });
}

void EditorModel::moveShot(Size translation, double tolerance)
{
    if (!m_style.backgroundOn)
        return;
    // The first step of a drag records where the shot stood. Translations count from there, not
    // from the previous step, so snapping or clamping one step does not add up in the next.
    if (!m_shotDragStart) {
        setSelectedID(std::nullopt);
        if (!m_shotSelected)
            setShotSelected(true);
        m_shotDragStart = m_shotOffset;
    }
    const CanvasLayout g = canvasGeometry();
    const double x = snapOffset(m_shotDragStart->width + translation.width, g.padding, tolerance);
    const double y = snapOffset(m_shotDragStart->height + translation.height, g.padding, tolerance);
    setShotOffset(clampShotOffset({ x, y }, g.shot.size, g.canvas));
}

void EditorModel::endShotDrag()
{
    if (!m_shotDragStart)
        return;
    m_shotDragStart.reset();
    emit changed();
    publishLive();
}

void EditorModel::recenterShot()
{
    if (m_shotOffset == Size {})
        return;
    setShotOffset({});
    publishLive();
}

}
