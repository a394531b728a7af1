#pragma once
// The whole editing state of one editor window: the capture, its marks with undo and redo, the
// tools and styles, the presentation (background, fit to window, device frame, 3D mockup), the
// pointer and selection state, the render caches and the export choices. Each editor window owns
// exactly one, made for its capture; its views observe it and call its operations. GUI thread
// only; no widget is involved, so the model runs headless.
//
// Observation: `changed` is emitted after every assignment of a published property (also when the
// value stays the same) and of the marks and shot offset outside drags. During a drag those two
// bump `live().tick()` instead, so only the canvas redraws. A burst of `changed` is followed, 1 ms
// after its last signal, by one refresh of the canvas layers. When that refresh only puts picture
// layers on top (a picture added, pasted or dropped), they are drawn on a pool thread and the
// layers are swapped in, with one more `changed`, once drawn; a refresh called directly is always
// done when it returns.
//
// The type is spread over files by topic: EditorModel.cpp (construction, published state,
// notices), EditorModelObservers.cpp (the setters that tie settings together), EditorModelUndo.cpp
// (commits, undo, redo, style-edit runs), EditorModelGeometry.cpp (canvas, crop, frames, recipe),
// EditorModelRender.cpp (the shown shot and the output), EditorModelCanvasLayers.cpp (the canvas
// layers and drag sprites), and one file per later topic.
//
// Undo memory: a snapshot is the mark list alone. Pictures are named by `imageID` and kept once in
// the ImageLayerStore, texts are shared QStrings, so a snapshot copies sizeof(Annotation) (576
// bytes) per mark plus its pencil or arrow points: 200 snapshots of 100 marks with ten 500-point
// strokes hold about 28 MB.
#include "editor/DragSprite.h"
#include "editor/EditorPlatform.h"
#include "editor/LayerPictureLoader.h"
#include "editor/LiveCanvasState.h"
#include "editor/MarkSpace.h"
#include "editor/RenderKeys.h"
#include "editor/ShotRenderCache.h"
#include "editor/TextDraft.h"
#include "export/ExportOptions.h"
#include "model/Annotation.h"
#include "model/AnnotationHitTester.h"
#include "model/CanvasLayout.h"
#include "model/Capture.h"
#include "model/DeviceFrame.h"
#include "model/EditorModelServices.h"
#include "model/FrameStyle.h"
#include "model/LoupeStyle.h"
#include "model/Mockup3D.h"
#include "model/PopOutStyle.h"
#include "model/StrokeWeight.h"
#include "model/UIElementSnapshot.h"
#include "model/WindowChrome.h"
#include "platform/Clock.h"
#include "render/CanvasLayers.h"
#include "render/OutputRecipe.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pixoranda {

class LiveClipboardProvider;
template <typename Made> struct PoolJob;

class EditorModel final : public QObject, public EditorModelServices {
    Q_OBJECT
public:
    enum class CopyState { idle, copied, failed, saving, saved };
    using TextDraft = pixoranda::TextDraft;
    using DragSprite = pixoranda::DragSprite;
    using DragPreview = pixoranda::DragPreview;
    using OutputRecipeKey = pixoranda::OutputRecipeKey;
    using CanvasLayersKey = pixoranda::CanvasLayersKey;

    // The run of quick style edits of one mark that make one undo step.
    struct StyleEdit {
        QUuid id;
        Clock::TimePoint time;
        std::vector<Annotation> before;
    };
    // The under layer composited over a base, kept while both are the same pictures.
    struct LensBackdrop {
        QImage under;
        QImage base;
        QImage image;
    };
    // What the last build of the canvas layers drew on, and two pictures the canvas sprite makes
    // on demand from it.
    struct CanvasRender {
        double scale = 1;
        QSize pixels;
        std::optional<QImage> backdrop;
        std::optional<QImage> pixelated;
        std::optional<QImage> blank;
    };
    struct PreviewSource {
        QImage image;
        double scale = 1;
    };
    // What a pool thread makes of picture layers put on top: the layers, and the view's copy of
    // the under layer when the view gave a way to make it.
    struct GrownCanvasLayers {
        std::optional<AnnotationRenderer::CanvasLayers> layers;
        QImage underCopy;
    };
    // Picture layers being drawn on top of the canvas layers on a pool thread: the layers for `key`,
    // made from those of `grownFrom` (the marks they drew and the pictures themselves).
    struct CanvasLayersGrowth {
        CanvasLayersKey key;
        std::vector<Annotation> grownFrom;
        std::array<qint64, 3> grownFromLayers {};
        CanvasRender render;
        int serial = 0;
        int copier = 0; // the serial of the under layer's copier it uses
        std::shared_ptr<PoolJob<GrownCanvasLayers>> job;
    };
    // The view's copy of the under layer `layer` (its cache key), made by the copier of that serial.
    struct UnderLayerCopy {
        int copier = 0;
        qint64 layer = 0;
        QImage copy;
    };

    static constexpr int undoLimit = 200;
    static constexpr std::chrono::seconds noticeDuration { 6 };
    static constexpr std::chrono::milliseconds styleEditWindow { 800 };
    static constexpr std::chrono::milliseconds canvasLayersDelay { 1 };
    // How long edits of a remembered style (the frame style, the text style, the magnifier and
    // pop-out looks) must pause before it is written to the preferences file.
    static constexpr std::chrono::milliseconds styleDefaultsSaveDelay { 500 };
    static constexpr double canvasLayerSideLimit = 2400; // pixels
    static constexpr int previewSideLimit = 2000;        // pixels
    static constexpr double cropTolerance = 0.002;
    static inline const QString noDeviceFitsNotice = QStringLiteral(
        "No device frame fits this screenshot's shape. MacBook needs a desktop shot, iPhone a phone shot, iPad a tablet shot.");

    // When the opening picture first goes to the clipboard: as the model is made, or when its
    // window asks (after its first frame: taking the clipboard is a round trip to the X server,
    // which may be busy, on the way to that frame).
    enum class OpeningCopy { atOnce, whenAsked };
    // Without a style the window remembers its style under "frameStyle"; with one it never writes it.
    EditorModel(Capture capture, std::optional<FrameStyle> style, EditorPlatform platform, QObject* parent = nullptr,
        OpeningCopy openingCopy = OpeningCopy::atOnce);
    ~EditorModel() override;

    // EditorModelServices
    const Capture& capture() const override { return m_capture; }
    // What the accessibility walk found under the capture (its elements, their note and the
    // sensitive regions), which a capture delivers after its picture so that the editor can show
    // the picture first. Taken from the whole capture; the picture and the rest stay as they are.
    // The "Find & hide" and element click asked for while the walk went on are answered now.
    void completeCapture(const Capture& whole);
    // The editor opened on the picture alone: until `completeCapture` the walk is still reading
    // the window, and what needs its findings waits for them instead of finding nothing.
    void awaitCapture();
    bool readingElements() const { return m_readingElements; }
    CanvasLayout canvasGeometry() const override;

    // Marks and undo (EditorModelUndo.cpp).
    const std::vector<Annotation>& annotations() const { return m_annotations; }
    // Assigns the marks as they are, without an undo step (drags, style-edit runs).
    void setAnnotations(std::vector<Annotation> marks);
    // Ends what the user still has in hand before anything else changes the marks: a drag is
    // recorded as its own undo step and the open text draft is committed (not selected). Undo,
    // every commit and a closing window go through it; redo ends only a drag, and goes on beneath
    // the draft. A late answer waits for the user's hand instead (`whenNothingInHand`).
    void settleMarks();
    // Records the complete new list as one undo step and shows it, the marks settled first: the
    // list keeps what committing the draft made of the text it edits or adds.
    void commitAnnotations(std::vector<Annotation> marks);
    void undo();
    void redo();
    const std::vector<std::vector<Annotation>>& undoStack() const { return m_undoStack; }
    const std::vector<std::vector<Annotation>>& redoStack() const { return m_redoStack; }
    // Numbers the step marks 1, 2, 3, … in list order; every other mark is unchanged.
    static std::vector<Annotation> renumberSteps(std::vector<Annotation> marks);
    std::optional<Annotation> selectedAnnotation() const;
    // Removes every mark with the id in one undo step, also when none has it.
    void removeMark(const QUuid& id);
    // A change of one mark's look: changes of the same mark less than 0.8 s apart, with nothing
    // recorded in between, undo as one step.
    void recordStyleEdit(std::vector<Annotation> marks, const QUuid& id);

    // Notices (EditorModel.cpp): a message shown for 6 s; a newer one restarts the time.
    const std::optional<QString>& notice() const { return m_notice; }
    void showNotice(const QString& text);
    // The notice's dismiss button: gone at once, and its timer with it.
    void dismissNotice();

    // The preferences the window remembers its choices in.
    Preferences& preferences() const { return m_platform.preferences; }

    // Settings tied together by their setters (EditorModelObservers.cpp).
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    bool fitToWindow() const { return m_fitToWindow; }
    void setFitToWindow(bool fit);
    const FrameStyle& style() const { return m_style; }
    void setStyle(FrameStyle style);
    bool deviceOn() const { return m_deviceOn; }
    void setDeviceOn(bool on);
    DeviceFrame::Kind deviceKind() const { return m_deviceKind; }
    void setDeviceKind(DeviceFrame::Kind kind);
    DeviceFrame::StatusBarMode statusBarMode() const { return m_statusBarMode; }
    void setStatusBarMode(DeviceFrame::StatusBarMode mode);
    double phoneScroll() const { return m_phoneScroll; }
    void setPhoneScroll(double scroll);
    const Size& shotOffset() const { return m_shotOffset; }
    void setShotOffset(Size offset);

    // Published state operated by the other topics; each setter stores and emits `changed`.
    // The shot with its marks (shown at Capture::pointSize), pictures being drawn on a pool thread
    // put in first.
    const QImage& rendered()
    {
        m_shot.finishAddedPictures();
        return m_shot.image();
    }
    // The shot as drawn so far: without pictures put on top that a pool thread still draws.
    const QImage& shownShot() const { return m_shot.image(); }
    const std::optional<AnnotationKind>& tool() const { return m_tool; }
    void setTool(std::optional<AnnotationKind> tool);
    AnnotationColor color() const { return m_color; }
    void setColor(AnnotationColor color);
    const std::optional<QString>& customColorHex() const { return m_customColorHex; }
    void setCustomColorHex(std::optional<QString> hex);
    StrokeWeight weight() const { return m_weight; }
    void setWeight(StrokeWeight weight);
    const LoupeStyle& loupeDefaults() const { return m_loupeDefaults; }
    void setLoupeDefaults(LoupeStyle style);
    const PopOutStyle& popOutDefaults() const { return m_popOutDefaults; }
    void setPopOutDefaults(PopOutStyle style);
    bool curvedArrows() const { return m_curvedArrows; }
    void setCurvedArrows(bool curved);
    const std::optional<TextDraft>& textDraft() const { return m_textDraft; }
    void setTextDraft(std::optional<TextDraft> draft);
    MarkSpace draftSpace() const { return m_draftSpace; }
    void setDraftSpace(MarkSpace space);
    const AnnotationRenderer::CanvasLayers& canvasLayers() const { return m_canvasLayers; }
    bool pointerOverAnnotation() const { return m_pointerOverAnnotation; }
    void setPointerOverAnnotation(bool over);
    const std::optional<UIElementSnapshot>& hovered() const { return m_hovered; }
    void setHovered(std::optional<UIElementSnapshot> element);
    int parentLevels() const { return m_parentLevels; }
    void setParentLevels(int levels);
    CopyState copyState() const { return m_copyState; }
    void setCopyState(CopyState state);
    const std::optional<QUuid>& snapMarkID() const { return m_snapMarkID; }
    void setSnapMarkID(std::optional<QUuid> id);
    bool shotSelected() const { return m_shotSelected; }
    void setShotSelected(bool selected);
    const std::optional<double>& zoom() const { return m_zoom; }
    const Size& pan() const { return m_pan; }
    void setPan(Size pan);
    double fitScale() const { return m_fitScale; }
    void setFitScale(double scale);
    bool showsInspector() const { return m_showsInspector; }
    void setShowsInspector(bool shows);
    const Mockup3D& mockup() const { return m_mockup; }
    void setMockup(Mockup3D mockup);
    const std::optional<QString>& privacyResult() const { return m_privacyResult; }
    void setPrivacyResult(std::optional<QString> result);
    bool showsExport() const { return m_showsExport; }
    void setShowsExport(bool shows);
    const ExportOptions& exportOptions() const { return m_exportOptions; }
    void setExportOptions(ExportOptions options);
    const QString& exportName() const { return m_exportName; }
    void setExportName(QString name);

    LiveCanvasState& live() { return *m_live; }
    const LiveCanvasState& live() const { return *m_live; }
    MarkSpace activeSpace() const { return m_activeSpace; }

    // Drags (their operations set these): while the marks or the shot are dragged, assigning
    // them bumps `live().tick()` instead of emitting `changed`.
    const std::optional<std::vector<Annotation>>& moveStart() const { return m_moveStart; }
    void setMoveStart(std::optional<std::vector<Annotation>> marks) { m_moveStart = std::move(marks); }
    const std::optional<Size>& shotDragStart() const { return m_shotDragStart; }
    void setShotDragStart(std::optional<Size> offset) { m_shotDragStart = offset; }
    const std::optional<QUuid>& canvasDragID() const { return m_canvasDragID; }
    void setCanvasDragID(std::optional<QUuid> id) { m_canvasDragID = id; }
    const std::optional<DragPreview>& dragPreview() const { return m_dragPreview; }
    void setDragPreview(std::optional<DragPreview> preview) { m_dragPreview = std::move(preview); }

    // Geometry (EditorModelGeometry.cpp).
    // The marks of a space from `annotations`, in order; none on the canvas while the background is off.
    std::vector<Annotation> marksInSpace(MarkSpace space) const;
    // `annotations` without the text mark open in the in-place editor: what every render shows.
    std::vector<Annotation> displayedMarks() const;
    std::vector<Annotation> shotMarks() const;
    // None while the background is off.
    std::vector<Annotation> canvasMarks() const;
    // The canvas marks hidden by switching the background off; 0 while it is on.
    int canvasMarkCount() const;
    // The mark (or the text it is attached to) with every mark attached to that root.
    std::vector<Annotation> attachmentGroup(const QUuid& id) const;
    std::optional<Rect> crop() const;
    Rect balancedRegion(const Rect& region) const;
    std::optional<WindowChrome> chrome() const;
    std::optional<DeviceFrame> device() const;
    OutputRecipe outputRecipe() const;
    // The drawn window's corner radius in points.
    double windowRadius() const;

    // Rendering (EditorModelRender.cpp).
    // The shot with its marks, without frame or background; what `rendered` shows.
    const QImage& renderShot();
    // The corners outside the window's rounded outline filled, when the shot is fitted to a window.
    QImage fillShotCorners(const QImage& image) const;
    // The finished output at the capture's density.
    QImage outputImage() const;
    // The capture at most 2000 pixels on its longer side, with its pixels per point.
    const PreviewSource& previewSource() const;
    const std::optional<QImage>& previewPixelated() const;
    bool isDarkShot() const;
    const ShotRenderCache& shotRenderCache() const { return m_shot; }

    // Canvas layers and drag sprites (EditorModelCanvasLayers.cpp).
    void refreshCanvasLayers();
    // Whether picture layers are being drawn on another thread for the canvas layers.
    bool growsCanvasLayers() const { return m_canvasGrowth.has_value(); }
    // A view's own copy of the under layer as it shows it (scaled to the screen), made by `copier`
    // on the pool thread that draws picture layers put on top, so the view need not make it when it
    // paints. `copier` runs on any thread. The view sets it again whenever it shows layers otherwise.
    void setUnderLayerCopier(std::function<QImage(const QImage& layer)> copier);
    // The copy of the under layer there is, made by the copier last set; none otherwise.
    std::optional<QImage> underLayerCopy() const;
    AnnotationRenderer::CanvasLayers buildCanvasLayers();
    std::optional<DragSprite> renderCanvasSprite(const std::vector<Annotation>& group);
    std::optional<DragSprite> renderShotSprite(const std::vector<Annotation>& group) const;
    const std::optional<CanvasLayersKey>& canvasLayersKey() const { return m_canvasLayersKey; }
    const std::optional<CanvasRender>& canvasRender() const { return m_canvasRender; }
    // How many times the canvas layers were built (for tests and benchmarks).
    int canvasLayerBuilds() const { return m_canvasLayerBuilds; }

    // The size in points of a space: the shot's point size, or the canvas size.
    Size spaceSize(MarkSpace space) const;

    // Hover (EditorModelHover.cpp): the element or mark under the pointer, kept up to date on
    // every pointer move. The two pointer positions are the canvas's to set; the rest follows.
    const std::optional<Point>& hoverShotPoint() const { return m_hoverShotPoint; }
    void setHoverShotPoint(std::optional<Point> point) { m_hoverShotPoint = point; }
    const std::optional<Point>& hoverCanvasPoint() const { return m_hoverCanvasPoint; }
    void setHoverCanvasPoint(std::optional<Point> point) { m_hoverCanvasPoint = point; }
    // The shot point elements are looked up at: none while a mark or a snap target is under the pointer.
    const std::optional<Point>& hoverPoint() const { return m_hoverPoint; }
    // Alt held: the highlight shows one more ancestor.
    bool optionHeld() const { return m_optionHeld; }
    void setOptionHeld(bool held) { m_optionHeld = held; }
    const std::optional<int>& innermostID() const { return m_innermostID; }
    static constexpr int maxParentLevels = 12;
    // Tools that mark the interface element under the pointer with one click.
    static bool isElementTargeting(std::optional<AnnotationKind> tool);
    void refreshHover();
    void refreshHoveredElement(bool resetLevels);
    void changeParentLevels(int delta);
    // Where the overlay outlines a mark, in unit coordinates of its space.
    Rect markBounds(const Annotation& mark) const;
    // The text mark under either point, the canvas first; never the text being edited.
    std::optional<Annotation> textMarkUnderPointer(std::optional<Point> shotPoint, std::optional<Point> canvasPoint) const;
    // Over a handle of the selected mark or over a mark the current tool can hit.
    bool isPointerOverMark(MarkSpace space, Point point) const;
    // The topmost pop-out whose enlargement covers the shot point.
    std::optional<Annotation> popOutMarkAt(Point point) const;

    // Hit testing (EditorModelHitTesting.cpp).
    // The marks of a space a click can hit: all with the Select tool; while another tool is
    // active, not the marks that cover areas (highlights, lenses, pictures, …) of another kind.
    std::vector<Annotation> hittableMarks(MarkSpace space) const;
    // The selected mark's handle within 10 points of the point, in its space of `size` points.
    std::optional<AnnotationHitTester::HandleKind> selectedHandleAt(Point point, std::optional<Size> size = std::nullopt) const;

    // Where a pointer press lands: the space it belongs to and the point in it.
    struct HitTarget {
        MarkSpace space;
        Point point;
        friend bool operator==(const HitTarget&, const HitTarget&) = default;
    };
    // For a box or circle: its grab rectangle holds the point (turned back by its rotation).
    bool selectedBoxContains(const Annotation& mark, Point point) const;
    // The selected mark's handle or box first, then a canvas mark, then the shot.
    std::optional<HitTarget> hitTarget(std::optional<Point> shotPoint, std::optional<Point> canvasPoint) const;
    // Any mark of the space under the point, whether the tool can hit it or not.
    bool hitsMark(MarkSpace space, Point point) const;

    // Selection clicks (EditorModelSelection.cpp).
    // Drops the open text draft, else the selection and the shot's selection; true when something went.
    bool deselect();
    // The whole effect of a click that was not a drag, in the space `hitTarget` found.
    void handleClick(int clickCount, MarkSpace space, Point point);
    // Opens a text mark in the in-place editor; the shot is shown without it meanwhile.
    void editTextMark(const Annotation& text);

    // One-click marks (EditorModelOneClick.cpp), made by a click at `point` in the click's space.
    // With an element-targeting tool: a mark exactly around the element under the click, or the
    // removal of such a mark that is already there.
    void elementClick(MarkSpace space, Point point);
    // The next step number; not selected, so the next click places the next one.
    void stepClick(Point point);
    void magnifierClick(Point point);
    // A mark of the current tool with the current settings, appended and (but for a step) selected.
    void addToolMark(std::optional<QString> label, const Rect& frame);
    void addLensMagnifier(const Rect& lens);
    void addSourceMagnifier(const Rect& source);

    // Drawing drafts and lens geometry (EditorModelDrafts.cpp). The canvas sets the draft while
    // a drag draws; each change redraws the canvas through the live tick.
    const std::optional<Rect>& draftRect() const { return m_draftRect; }
    void setDraftRect(std::optional<Rect> rect);
    const std::vector<Point>& draftPoints() const { return m_draftPoints; }
    void setDraftPoints(std::vector<Point> points);
    void finishRectDraft();
    void finishPointsDraft(std::vector<Point> points);
    // The lens of a new callout magnifier: a square beside its source, up and to the right when
    // there is room, in unit coordinates of a space of `space` points.
    static Rect defaultLensRect(const Rect& source, Size space);
    // The lens moved clear of its source by 12 points.
    static Rect separateLens(const Rect& lens, const std::optional<Rect>& source, Size space);
    // The magnifier with a new look: given a spot when it has none, and its lens re-placed when
    // the style moves it between over its spot and beside it.
    static Annotation applyLoupeStyle(const Annotation& mark, const LoupeStyle& style, Size space);
    // The magnifier's spot resized to the lens side over `factor` (16 to 200 points, same centre),
    // the lens centred on it in place or kept clear of it beside it; `space` in points, width > 0.
    static Annotation magnified(const Annotation& mark, double factor, Size space);
    void setMagnification(double factor);
    // The widest wrap width in points for a text whose left edge is at unit x.
    double maxTextWidth(std::optional<MarkSpace> space, double x) const;

    // Zoom, pan and shot offset (EditorModelZoom.cpp). Zoom and pan are view state (not undone,
    // not saved); the shot offset is part of the output but not undone either.
    // The view scale in view points per canvas point: `zoom` when set, else `fitScale`.
    double effectiveScale() const;
    // Scaled beyond fitting the window (by more than 0.001).
    bool isZoomedIn() const;
    // None returns to fitting; a value is clamped to 0.25...4. A view that fits the window or is
    // smaller than fitting is centred (the pan reset); a zoom beyond the fit keeps the pan.
    void setZoom(std::optional<double> zoom);
    void zoomBy(double factor);
    // Scrolls a zoomed-in view by view points, so far that the shot stays within 100 points of reach.
    void panBy(double dx, double dy);
    // One step of dragging the shot inside its background (nothing without one): the translation
    // since the press in canvas points; the shot snaps to its centre and to one padding off it,
    // and keeps at least 60 points (or all of a smaller shot) on the canvas.
    void moveShot(Size translation, double tolerance);
    // The end of a shot drag: the moved shot is shown everywhere and reaches the clipboard once.
    void endShotDrag();
    void recenterShot();

    // Moving, resizing and rotating marks (EditorModelMoveMarks.cpp, EditorModelDragStep.cpp).
    // A drag is one undo step; its steps redraw only the canvas, from a backdrop and a sprite of
    // the dragged marks rendered at the press. Anything that replaces the marks meanwhile (a
    // commit, a style edit, undo, redo) ends the drag first.
    // A press at a point of a space: the selected mark's handle, else the inside of a selected box,
    // else the topmost hittable mark (a highlight stands for its text). True when a drag started.
    bool beginDrag(MarkSpace space, Point point);
    // One pointer step: the whole movement since the press, in unit coordinates of `activeSpace`.
    // Shift keeps a frame's ratio (frees it for pictures) and turns in 15° steps; Alt resizes
    // about the centre.
    void continueDrag(Size translation, Qt::KeyboardModifiers modifiers = {});
    // The release: the final render, and one undo step and a clipboard update when marks changed.
    void endDrag();
    // The selected box's, text's or picture's angle in degrees; quick changes are one undo step.
    void setRotation(double degrees);
    const std::optional<AnnotationHitTester::HandleKind>& dragHandle() const { return m_dragHandle; }
    const std::optional<AnnotationHitTester::MagnifierPart>& dragPart() const { return m_dragPart; }
    const std::optional<Rect>& spriteStartFrame() const { return m_spriteStartFrame; }

    // Text drafts and text styling (EditorModelTextDraft.cpp). A text mark without a style of its
    // own is shown and restyled as `TextStyle {}`; new texts start from the remembered style.
    // Ends the open draft: a new text mark, the edited one updated or removed, or nothing.
    void commitTextDraft(bool select);
    AnnotationColor draftColor() const;
    // A draft is open or a text mark is selected: the inspector shows the text inspector.
    bool isTextActive() const;
    TextStyle currentTextStyle() const;
    AnnotationColor textColor() const;
    // Applies a style to the draft or the selected text (size rounded, 8 to 96) and remembers it.
    void setTextStyle(TextStyle style);
    void deleteText();

    // Text highlights (EditorModelTextHighlights.cpp): a highlight mark attached to a text, drawn
    // behind it and following it wherever it goes.
    std::optional<Annotation> highlightMark(const QUuid& textID) const;
    // Adds the text's highlight, or removes it when it has one; the text is selected afterwards.
    void toggleTextHighlight(const QUuid& textID);
    void setHighlightColor(AnnotationColor color);
    void setHighlightCustomColor(const Color& color);
    // The mark a mark is attached to, when that exists; else the mark itself.
    Annotation hostMark(const Annotation& mark) const;

    // Live clipboard and copies (EditorModelLiveClipboard.cpp, EditorModelClipboardCopy.cpp).
    // After every change of the output: the promise on the clipboard renders the new state from now
    // on, declared anew only when something else took the clipboard since; nothing is rendered.
    void publishLive();
    // Declares the opening picture held back by `OpeningCopy::whenAsked`, unless something was
    // written to the clipboard since; once.
    void publishOpeningCopy();
    // Shows a copy status for 1.6 s; a newer status restarts the time.
    void flashCopyState(CopyState state);
    // Both copies below render off the GUI thread from the state at their request, and write only
    // while that state is still the current revision: after an edit made meanwhile the live
    // promise, which shows the edit, stays on the clipboard, and still counts as not finalised.
    //
    // The finished picture written as real data. Of quick copies only the newest writes; an older
    // one, one an edit overtook, or one that finds that someone else copied since it was asked for
    // (the clipboard neither this editor's nor as it was then), ends without a word. One copy
    // renders at a time: of those asked for meanwhile only the newest renders next, so a burst
    // renders at most twice.
    void copyImage();
    int copyRenders() const { return m_copyRenders; }
    // Replaces the promise with real data when the window is left after an edit, as long as the
    // clipboard still holds what this editor last wrote; silent. The write lands even when the
    // model is gone by then.
    void finalizeClipboard();
    // Waits for every copy's render under way and writes what they made, as their landing on the
    // GUI thread would: for the quit, once the editors are closed and the event loop has stopped,
    // so that the clipboard holds the last picture when the application hands it over. GUI thread.
    static void landClipboardRenders();
    // The revision of the output, which every `publishLive` moves on.
    int revision();
    // Called on the pool thread once a copy's picture is made, before it goes to the GUI thread to
    // be written (tests hold it there). Each copy takes the one set when it starts.
    std::function<void()> clipboardPictureMade;
    // The lazy promise, made on first use with the plain recipe at the capture's density.
    LiveClipboardProvider& liveProvider();
    // The clipboard's change count right after this editor last wrote to it; none when the last
    // declaration failed or none has happened.
    const std::optional<int>& ownedChangeCount() const { return m_ownedChangeCount; }
    bool liveOwnsClipboard() const { return m_liveOwnsClipboard; }
    bool editedSinceFinal() const { return m_editedSinceFinal; }
    int copyGeneration() const { return m_copyGeneration; }
    // The marks as committing the open text draft would leave them (the marks themselves without
    // a draft): what a copy made while the draft stays open shows.
    std::vector<Annotation> marksWithDraftCommitted() const;

    // Export and save (EditorModelSave.cpp).
    // Opens the export sheet from the stored choices, the draft committed first.
    void openExport();
    // Writes the output to the chosen folder under the typed name, off the GUI thread; an
    // existing file is replaced only when the user agrees. Failures raise an alert. The copy state
    // reads `saving` until the last write ends; a write outlives the model that started it.
    void save();
    int savesRunning() const { return m_savesRunning; }
    // "“name” already exists. Replace it?": true only when Replace was chosen.
    bool confirmReplace(const QString& path);

    // Drawing settings (EditorModelTools.cpp). `setTool` ends the draft and the selections and
    // gives drawing tools their colour; `setWeight` and `setCurvedArrows` also restyle a selected
    // mark of their kind; `setShowsInspector` remembers the choice on every assignment.
    // The palette colour for the next marks and for the draft or the selected mark; it clears the
    // custom colour.
    void pickColor(AnnotationColor color);
    // A custom colour for the next marks and for the draft or the selected mark.
    void pickCustomColor(const Color& color);
    // The custom colour while set, else the palette colour.
    Color currentColor() const;
    // The pictures chosen in the open dialog, placed as layers once they are decoded off the GUI
    // thread, one after another and only while there is room; the beep when none reads.
    void addImage();

    // Magnifier and pop-out looks (EditorModelStyleDefaults.cpp): each edit changes the style of
    // the next mark of that kind, remembered for later windows, and restyles a selected one.
    LoupeStyle loadLoupeDefaults() const;
    PopOutStyle loadPopOutDefaults() const;
    void editLoupeStyle(const std::function<void(LoupeStyle&)>& change);
    // Scale 1 to 1.4, corner radius 0 to 40 points.
    void setPopOutScale(double scale);
    void setPopOutCornerRadius(double radius);
    void setPopOutShadow(bool on);
    void setPopOutDimsRest(bool on);
    // Writes the remembered styles still waiting for their edits to pause now: the window closes
    // or the application quits. The preferences take them to their file on their own thread.
    void saveRememberedStyles() { saveStyleDefaults(); }

    // Image layers (EditorModelImageLayers.cpp): pictures placed as marks of kind image on the
    // shot or the canvas, at most 20 in a window. A mark names its picture in the ImageLayerStore;
    // a layer without a style of its own is drawn and restyled as `ImageLayerStyle {}`.
    static constexpr int imageLayerLimit = 20;
    // How much further down and right, in unit coordinates of the space, each picture of one drop
    // or paste is placed than the one before.
    static constexpr double imagePlacementStep = 0.03;
    int imageMarkCount() const;
    std::optional<Annotation> selectedImageLayer() const;
    // The store the layers' pictures are kept in.
    ImageLayerStore& imageLayerStore() const { return m_platform.imageLayers; }
    // A new, selected layer at half the picture's pixel size, at most 40 % of its space and never
    // enlarged, centred on the point (the middle without one). Without a space it goes onto the
    // canvas while the background is on. The beep and none at the limit or for an empty picture.
    std::optional<Annotation> addImageLayer(const QImage& picture, std::optional<Point> point = std::nullopt,
        std::optional<MarkSpace> space = std::nullopt);
    // Whether one more layer would be taken; when not, the beep a refused layer gets. Loads of
    // several pictures ask before each, so nothing is decoded only to be refused.
    bool admitsImageLayer();
    // Pictures for layers (dropped, chosen, replacing one, pasted as files) read and decoded by
    // the layer picture loader, with its size limits, one after another off the GUI thread. Each
    // picture that loads, and the run's end, reach `run` only while the user has nothing in hand:
    // one that arrives meanwhile lands once the mark is let go or the text is finished, and the
    // next picture is read only after it has landed, when `wanted` can count it.
    // Nothing is called once the model is gone, nor once the requester (when given) is.
    void loadPicturesForLayers(std::vector<LayerPictureSource> sources, LayerPictureRun run, QObject* requester = nullptr);
    // Reads and decodes one picture for a layer, on a pool thread (tests count or replace the
    // decodes). Each load takes the one set when it starts.
    std::function<std::optional<QImage>(const LayerPictureSource&)> layerPictureLoader = loadLayerPicture;

    // What the user has in hand (EditorModelInHand.cpp): a mark being dragged or an open text
    // draft. Answers that arrive late (a picture loaded, the accessibility walk's findings for a
    // press made while it read) must not cut it short: the drag would end mid-gesture, the draft
    // be committed mid-word and the next keys go to the editor's shortcuts.
    bool hasSomethingInHand() const { return m_moveStart || m_textDraft; }
    // Runs the change now, or once the drag or the draft has ended, after what ended it, and once.
    // Changes keep the order they came in; one that finds the user's hand full again waits again.
    void whenNothingInHand(std::function<void()> change);
    // Each readable file as a layer, loaded as above, the i-th imagePlacementStep·i further down
    // and right of the point, while there is room; files that do not load are skipped without a
    // sound. `finished` is told at the end whether one was added, and whether the run stopped at
    // the layer limit (which has had its beep) with files left.
    void addImageLayers(const QStringList& files, std::optional<Point> point = std::nullopt,
        std::optional<MarkSpace> space = std::nullopt, std::function<void(bool added, bool stopped)> finished = {});
    // The selected layer's look; radius within 0–200 points, opacity within 0.1–1.
    void setLayerCornerRadius(double radius);
    void setLayerOpacity(double opacity);
    void setLayerShadow(bool on);
    void setLayerBorder(bool on);
    // The selected layer's own device frame: on picks the kind that suits its picture.
    void setLayerDeviceOn(bool on);
    void setLayerDevice(std::optional<DeviceFrame::Kind> kind);
    void setLayerStatusBar(DeviceFrame::StatusBarMode mode);
    // The style on the mark, its height refitted to the framed picture's shape at the same width,
    // left edge and vertical centre.
    void applyLayerStyle(const Annotation& mark, const ImageLayerStyle& style, const QImage& picture);
    // One picture from the open dialog, decoded off the GUI thread, for the layer selected when it
    // was chosen; nothing when that layer is gone by then or the file is no picture.
    void chooseReplacementImage();
    void replaceSelectedImage(const QImage& picture);
    // One step forward (+1) or back (−1) among the image layers; other marks keep their places.
    void moveSelectedLayer(int delta);
    bool canMoveSelectedLayer(int delta) const;

    // Copying marks (EditorModelMarksClipboard.cpp): marks go to the private marks pasteboard,
    // never to the general clipboard, which keeps the editor's picture.
    // Shared by every window of the process.
    std::optional<int> copiedMarksChangeCount() const;
    int pasteCount() const;
    // The selected mark with its attachment group; false with a draft open or nothing selected.
    bool copyMarks();
    bool cutMarks();
    bool pasteMarks();
    // Pictures another application copied, as layers: its files first (loaded like a drop), then
    // its image data. Never what this editor itself wrote. False when nothing of it became a
    // layer; true when one did or its files are loading, in which case `otherwise` runs should
    // none of them load and no image data come instead.
    bool pasteImage(std::function<void()> otherwise = {});
    // Ctrl+V: the copied marks while nothing was copied anywhere since, else a picture, else marks.
    void paste();
    bool duplicateSelection();
    // Copies of the first free-standing mark and of those attached to it, 16·factor points down and
    // right but at least 24 points inside their space; the primary copy is selected.
    void insertCopies(const std::vector<Annotation>& marks, int factor);

    // Presentation and clean-up (EditorModelPresentation.cpp).
    // The screenshot's device frame on with that kind, or its sentence when the shot does not suit it.
    bool chooseDevice(DeviceFrame::Kind kind);
    // A phone-framed shot taller than the phone's screen.
    bool canScrollPhone() const;
    void resetMockup();
    // The shot's size on the background, 0.25 to full (none).
    void setShotSize(double fraction);
    // Redactions over the sensitive regions that none covers yet; the result in `privacyResult`.
    void hideSensitiveInfo();
    // The selection, else the last mark; nothing while the shot is selected.
    void deleteSelection();

signals:
    void changed();

private:
    struct CopyRequest {
        OutputRecipe recipe;
        double scale = 1;
        int generation = 0;
        int revision = 0;
        int changeCount = 0; // the clipboard's when the copy was asked for
    };

    OutputRecipe recipeWithDraftCommitted() const;
    void startCopy(CopyRequest request);
    // One background write ended; the copy state leaves `saving` once none runs.
    void saveFinished(bool written);
    void notifyMarksChanged();
    // `marks`, made while a draft may have been open, after `settleMarks`: with the edited text as
    // committed (or without it when its words went) and with a new text the draft made.
    std::vector<Annotation> settled(std::vector<Annotation> marks);
    void pushUndo(std::vector<Annotation> snapshot);
    void restoreSnapshot(std::vector<std::vector<Annotation>>& from, std::vector<std::vector<Annotation>>& to);
    void showMarks(std::vector<Annotation> marks);
    // `rendered` drawn again for the current marks.
    void rerender();
    Size screenSize() const;
    std::optional<ShotRenderCache::WindowCorners> windowCorners(QSize imageSize) const;
    OutputRecipeKey outputRecipeKey() const;
    // The topmost mark of a space the current tool can hit at the point; null when none.
    const Annotation* topmostHittable(MarkSpace space, Point point, Size size) const;
    // The topmost of all marks of a space at the point, the hittable or not.
    const Annotation* topmostMark(MarkSpace space, Point point) const;
    // Every mark with the id replaced by `mark`.
    std::vector<Annotation> replacing(const Annotation& mark) const;
    // What committing a draft makes of its trimmed words: a new text mark, or the edited one.
    Annotation draftTextMark(const TextDraft& draft, const QString& words, AnnotationColor color) const;
    Annotation draftUpdatedMark(const Annotation& original, const TextDraft& draft, const QString& words,
        AnnotationColor color) const;
    Annotation newMark(AnnotationKind kind, const Rect& frame) const;
    bool canvasLayersKeyMatches(const std::vector<Annotation>& marks, Size size) const;
    void onDeviceSettingChanged();
    void buildDragPreview();
    // One mark of `moveStart` at a drag step.
    Annotation dragStep(const Annotation& mark, Size translation, Size space, const QSet<QUuid>& attached,
        Qt::KeyboardModifiers modifiers) const;
    void redrawDragStep(Size translation);
    // Queues one redraw after the current event unless one of its kind is pending.
    void scheduleMainHop(bool& scheduled, void (EditorModel::*redraw)());
    void redrawDragFrame();
    void redrawDragSprite();
    void toolDidChange(std::optional<AnnotationKind> old);
    void editPopOutStyle(const std::function<void(PopOutStyle&)>& change);
    enum StyleDefault : unsigned { loupe = 1, popOut = 2, frame = 4, text = 8 };
    // Marks the style as changed and writes it to the preferences once edits pause.
    void rememberStyleDefaults(StyleDefault which);
    void rememberTextStyle(const TextStyle& style);
    // The remembered text style: this window's edit still waiting, else the stored one.
    TextStyle rememberedTextStyle() const;
    // Writes the changed styles to the preferences.
    void saveStyleDefaults();
    // Every window's remembered styles still waiting written first: a new window starts from the
    // last edit made in any window.
    static EditorPlatform afterWaitingStylesSaved(EditorPlatform platform);
    // The shot's point size, cropped when a crop is set.
    Size croppedShotSize() const;
    void mockupDidChange(const Mockup3D& old);
    // The picture of an image layer; none when the store has lost it.
    std::optional<QImage> layerPicture(const Annotation& layer) const;
    // The drag or the draft has just ended: what waited for it runs once the current event is done.
    void handEmptied();
    void runWaitingChanges();
    void editSelectedLayerStyle(const std::function<void(ImageLayerStyle&)>& change);
    // The layer's picture replaced, its shape refitted; the selection stays as it is.
    void replaceLayerImage(const Annotation& layer, const QImage& picture);
    // The canvas layers made from the last ones, which drew `drawnBefore`, when only what a layer
    // keeps or draws on top changed; and the scale and size of layers with no backdrop.
    std::optional<AnnotationRenderer::CanvasLayers> growCanvasLayers(const std::vector<Annotation>& drawnBefore);
    CanvasRender plainCanvasRender(Size canvas) const;
    // The marks the canvas layers there are drew, when layers for other marks at `size` may be made
    // from them: the same size, no drag, and no backdrop behind them or needed now.
    std::optional<std::vector<Annotation>> growableCanvasMarks(Size size, bool needsBackdrop) const;
    // The render of layers made from the ones there are at `canvas` size; none when those were
    // drawn at another scale.
    std::optional<CanvasRender> growableCanvasRender(Size canvas) const;
    // The refresh the 1 ms debounce runs: picture layers put on top are drawn on a pool thread.
    void refreshCanvasLayersSoon();
    bool startCanvasLayersGrowth(const std::vector<Annotation>& marks, Size size);
    // The drawn layers shown when they are for these marks at this size and were made from the
    // layers there are; false (the drawing dropped) otherwise.
    bool takeCanvasLayersGrowth(const std::vector<Annotation>& marks, Size size);
    // Called once the pool has drawn the layers of `m_canvasGrowth`.
    void showGrownCanvasLayers();
    template <typename T>
    void publish(T& member, T value)
    {
        member = std::move(value);
        emit changed();
    }

    EditorPlatform m_platform;

    // Stored state, in the order of its description.
    Capture m_capture;
    std::vector<Annotation> m_annotations;
    ShotRenderCache m_shot; // holds `rendered`
    std::unique_ptr<LiveCanvasState> m_live = std::make_unique<LiveCanvasState>();
    std::optional<AnnotationKind> m_tool;
    AnnotationColor m_color = AnnotationColor::blue;
    std::optional<AnnotationColor> m_pickedColor;
    std::optional<QString> m_customColorHex;
    StrokeWeight m_weight = StrokeWeight::medium;
    std::vector<Point> m_draftPoints;
    LoupeStyle m_loupeDefaults;
    PopOutStyle m_popOutDefaults;
    unsigned m_unsavedStyleDefaults = 0; // StyleDefault bits
    TextStyle m_unsavedTextStyle;        // while the text bit is set
    Clock::Call m_styleDefaultsSave;
    bool m_savesStyleDefaultsAtQuit = false;
    bool m_curvedArrows = false;
    std::optional<TextDraft> m_textDraft;
    std::optional<StyleEdit> m_styleEdit;
    std::optional<QUuid> m_selectedID;
    MarkSpace m_activeSpace = MarkSpace::shot;
    MarkSpace m_draftSpace = MarkSpace::shot;
    AnnotationRenderer::CanvasLayers m_canvasLayers;
    std::optional<CanvasLayersKey> m_canvasLayersKey;
    std::optional<LensBackdrop> m_lensBackdrop;
    QTimer m_canvasLayersSubscription; // the 1 ms debounce of `changed`
    std::optional<std::vector<Annotation>> m_moveStart;
    std::optional<AnnotationHitTester::HandleKind> m_dragHandle;
    std::optional<AnnotationHitTester::MagnifierPart> m_dragPart;
    std::vector<std::function<void()>> m_waitingChanges; // late changes waiting for the user's hand
    std::optional<DragPreview> m_dragPreview;
    std::optional<QUuid> m_canvasDragID;
    // The shot at preview size without the marks of the last shot drag: the next press draws
    // again only where its dragged marks and the last ones lie.
    ShotRenderCache m_dragBackdrop;
    std::optional<CanvasRender> m_canvasRender;
    std::optional<CanvasLayersGrowth> m_canvasGrowth;
    int m_canvasGrowthSerial = 0;
    std::function<QImage(const QImage&)> m_underLayerCopier;
    int m_underLayerCopierSerial = 0;
    std::optional<UnderLayerCopy> m_underLayerCopy;
    std::optional<Rect> m_spriteStartFrame;
    bool m_dragFrameScheduled = false;
    bool m_spriteRedrawScheduled = false;
    mutable std::optional<PreviewSource> m_previewSource;             // lazy
    mutable std::optional<std::optional<QImage>> m_previewPixelated; // lazy
    bool m_pointerOverAnnotation = false;
    std::optional<UIElementSnapshot> m_hovered;
    std::optional<Point> m_hoverPoint;
    int m_parentLevels = 0;
    bool m_optionHeld = false;
    std::optional<Rect> m_draftRect;
    CopyState m_copyState = CopyState::idle;
    std::vector<std::vector<Annotation>> m_undoStack;
    std::vector<std::vector<Annotation>> m_redoStack;
    Clock::Call m_flashTask;
    int m_savesRunning = 0;
    bool m_fitToWindow = false;
    mutable std::vector<std::pair<Rect, Rect>> m_balancedRegions;
    // The region the window opens with, balanced on the pool while the window is built.
    struct PendingBalance {
        Rect region;
        std::shared_ptr<PoolJob<Rect>> job;
    };
    mutable std::optional<PendingBalance> m_openingBalance;
    void balanceOpeningRegionSoon();
    FrameStyle m_style;
    bool m_remembersStyle = true;
    bool m_deviceOn = false;
    DeviceFrame::Kind m_deviceKind = DeviceFrame::Kind::laptop;
    DeviceFrame::StatusBarMode m_statusBarMode = DeviceFrame::StatusBarMode::automatic;
    double m_phoneScroll = 0;
    mutable std::vector<std::pair<std::optional<Rect>, DeviceFrame::StatusBarFill>> m_statusBarFills;
    std::optional<QString> m_notice;
    Clock::Call m_noticeTask;
    mutable std::optional<bool> m_isDarkShot; // lazy
    std::optional<Point> m_hoverCanvasPoint;
    std::optional<Point> m_hoverShotPoint;
    std::optional<QUuid> m_snapMarkID;
    std::optional<int> m_innermostID;
    bool m_shotSelected = false;
    std::optional<double> m_zoom;
    Size m_pan;
    double m_fitScale = 1.0;
    bool m_showsInspector = true;
    Mockup3D m_mockup;
    Size m_shotOffset;
    std::optional<Size> m_shotDragStart;
    std::optional<QString> m_privacyResult;
    // While the accessibility walk goes on: whether "Find & hide" was pressed, and the last
    // element click, answered once the walk has ended.
    bool m_readingElements = false;
    bool m_hidesSensitiveWhenRead = false;
    struct WaitingElementClick {
        Point point;
        std::optional<AnnotationKind> tool;
        std::vector<Annotation> marks;
    };
    std::optional<WaitingElementClick> m_waitingElementClick;
    std::shared_ptr<LiveClipboardProvider> m_liveProvider; // lazy; shared with the clipboard's promise
    std::optional<int> m_ownedChangeCount;
    bool m_liveOwnsClipboard = false;
    bool m_editedSinceFinal = false;
    bool m_openingCopyHeld = false;
    int m_copyGeneration = 0;
    bool m_copyRendering = false;
    std::optional<CopyRequest> m_waitingCopy; // asked for while another copy rendered
    int m_copyRenders = 0;
    bool m_showsExport = false;
    ExportOptions m_exportOptions;
    QString m_exportName;

    int m_canvasLayerBuilds = 0;
};

}
