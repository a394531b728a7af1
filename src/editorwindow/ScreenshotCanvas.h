#pragma once
#include "editor/MarkSpace.h"
#include "editorwindow/CanvasLayerCache.h"
#include "editorwindow/CanvasPlacement.h"
#include "editorwindow/CanvasTextFrame.h"
#include "model/Annotation.h"
#include "model/FrameStyle.h"
#include "render/CanvasLayers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace pixoranda {

class CalloutTextEditor;
class EditorModel;

// The interactive picture in the middle of the editor window: the shot as it will be exported
// (backdrop, padding, shadows, drawn title bar, device frame, 3D tilt) with its marks, and the
// editing aids over it. It keeps no document state: the placement is recomputed from the model and
// the view's size on every change, and it paints from bitmaps cached at the device pixel ratio, so
// a repaint is a few blits plus the aids. Opaque: it paints the dotted backdrop of the canvas
// column itself. During a drag only `LiveCanvasState` changes, and only the areas that moved are
// repainted. Its only child is the in-place text field, which lies in `textFrame()`.
class ScreenshotCanvas final : public QWidget {
    Q_OBJECT
public:
    // What the current pointer gesture does, decided once per gesture.
    enum class DragMode { undecided, moving, drawing, shot, ignored };

    static constexpr int hoverGlideMs = 90;
    // How long zoom and size rest before the exact bitmaps are made again.
    static constexpr int settleMs = 150;

    explicit ScreenshotCanvas(EditorModel& model, QWidget* parent = nullptr);
    ~ScreenshotCanvas() override;

    EditorModel& model() const { return m_model; }
    const CanvasPlacement& placement() const { return m_placement; }
    DragMode dragMode() const { return m_dragMode; }
    MarkSpace dragSpace() const { return m_dragSpace; }
    bool handCursorPushed() const { return m_handCursorPushed; }

    // The open hand over a mark the pointer can take, unless a text draft is open.
    void updateCursor();

    // Where the open text draft's editor lies, in this view's points; none without a draft.
    const std::optional<CanvasTextFrame>& textFrame() const { return m_textFrame; }
    // The field the open draft is typed in, in the frame's content; none without a draft.
    CalloutTextEditor* textField() const;

    // The hover highlight as painted now (view points, untilted), gliding between elements.
    std::optional<Rect> hoverBox() const;
    QVariantAnimation& hoverGlide() { return m_glide; }

    const CanvasLayerCache::Rebuilds& cacheRebuilds() const { return m_cache.rebuilds(); }
    // What the canvas asked to repaint since the last call, for benchmarks and tests of how little
    // a change repaints.
    QRegion takeRequestedRepaint();

signals:
    // The text draft's frame moved, changed size or came or went.
    void textFrameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // Pointer gestures (ScreenshotCanvasPointer.cpp).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Dropped pictures (ScreenshotCanvasDrop.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a change of the model may have changed on screen, beyond the placement.
    struct Scene {
        qint64 picture = 0;
        qint64 layers[3] {};
        // The marks the canvas layers were drawn for, and at what size: the layers lag the marks
        // while a pool thread draws pictures put on top.
        std::optional<std::vector<Annotation>> layerMarks;
        QSize layerPixels;
        double layerScale = 0;
        std::vector<Annotation> marks;
        std::optional<QUuid> selectedID;
        std::optional<QUuid> snapMarkID;
        bool shotSelected = false;
        bool textDraftOpen = false;
        std::optional<AnnotationKind> tool;
        StrokeWeight weight {};
        Color color;
        bool curvedArrows = false;
        std::optional<Rect> draftRect;
        std::vector<Point> draftPoints;
        MarkSpace draftSpace = MarkSpace::shot;
        FrameStyle style;
        friend bool operator==(const Scene&, const Scene&) = default;
    };
    struct LiveScene {
        qint64 picture = 0;
        std::optional<Rect> sprite;
        qint64 spriteImage = 0;
        std::optional<Rect> canvasSprite;
        qint64 canvasSpriteImage = 0;
        bool multiplies = false;
        friend bool operator==(const LiveScene&, const LiveScene&) = default;
    };

    struct Press {
        Point start;
        Point last;
        int clickCount = 1;
    };
    struct LastClick {
        Point at;
        int count = 1;
        QElapsedTimer timer;
    };

    void hoverAt(Point at);
    void refreshHoverState();
    void decideDrag(Point start);
    void dragChanged(Point location, Qt::KeyboardModifiers modifiers);
    void endGesture(Point location);

    void modelChanged();
    void liveChanged();
    // Places the canvas for the current size; true when the placement changed.
    bool relayout();
    void syncTextFrame();
    // Makes, updates or removes the text field (ScreenshotCanvasTextField.cpp).
    void syncTextField();
    void syncHover();
    void observeCursorInputs();
    Scene currentScene() const;
    // What of the view a change of the canvas marks alone repaints beyond the aids (view points):
    // where pictures put on top show once their layer is drawn; none when more changed.
    std::optional<QRegion> canvasMarksRepaint(const Scene& before, const Scene& now) const;
    LiveScene currentLiveScene() const;
    const QImage& shownPicture() const;
    // Where the aids, the sprites and the hover box paint, in view points (null when nowhere).
    Rect movingBounds() const;
    // Where an area of the flat shot shows in the view: through the tilt when there is one.
    Rect shownOnScreen(const Rect& shotArea) const;
    void updateArea(const Rect& area);
    void updateAll();
    // Starts making the layers the next paint would make for this placement (CanvasLayerCache::prepare).
    void prepareLayers();
    CanvasLayerCache::ShotSource shotSource() const;

    // One area of a repaint, and what lies wholly over it.
    struct PaintArea {
        QRect rect;
        bool insideCanvas = false; // inside the canvas's rounded outline, clear of its rim
        bool insideCard = false;   // inside the white card under a flat shot, clear of its rim
    };
    PaintArea paintAreaOf(const QRect& rect) const;
    void paintArea(QPainter& painter, double ratio, const PaintArea& area);
    void paintDots(QPainter& painter, const QRect& area);
    // `area` leaves out what the card hides; none paints everything (the tilted group's bitmap).
    void paintShotGroup(QPainter& painter, double ratio, bool withAids, const PaintArea* area);
    void paintShotAids(QPainter& painter);
    void paintCanvasLayers(QPainter& painter, double ratio);
    QPainterPath shotMask() const;

    EditorModel& m_model;
    CanvasPlacement m_placement;
    QSize m_layoutSize; // the size the placement was made for
    std::optional<double> m_reportedFit;
    bool m_laidOut = false;
    QTimer m_settle;
    DragMode m_dragMode = DragMode::undecided;
    MarkSpace m_dragSpace = MarkSpace::shot;
    bool m_handCursorPushed = false;

    CanvasLayerCache m_cache;
    // The look the model was last asked to show new under layers with, on its drawing thread.
    std::optional<CanvasLayerCache::CanvasLayerLook> m_underLayerLook;
    std::optional<Scene> m_scene;
    std::optional<LiveScene> m_liveScene;
    Rect m_movingBounds = Rect::null();
    bool m_tiltStale = true;

    std::optional<CanvasTextFrame> m_textFrame;
    // Which draft the field was made for: another draft gets a field of its own.
    struct FieldDraft {
        Point point;
        std::optional<QUuid> replacing;
        bool onCanvas = false;
        friend bool operator==(const FieldDraft&, const FieldDraft&) = default;
    };
    QPointer<CalloutTextEditor> m_field;
    std::optional<FieldDraft> m_fieldDraft;
    bool m_observedPointerOver = false;
    bool m_observedTextDraft = false;

    std::optional<Press> m_press;
    std::optional<LastClick> m_lastClick;
    QRegion m_requested;

    QVariantAnimation m_glide;
    std::optional<Rect> m_hoverFrom; // unit frames of the glide
    std::optional<Rect> m_hoverTo;
    double m_glideProgress = 1;
};

}
