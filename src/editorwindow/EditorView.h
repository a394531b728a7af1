#pragma once
#include "editorwindow/ExportOverlay.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace pixoranda {

class CanvasStack;
class EditorHeader;
class EditorModel;
class NoteBanner;
class PermissionProbe;
class ScreenshotCanvas;

// The root view of an editor window. From the top: the 56-point header; below it the canvas column
// (the note about the capture's interface elements while it has one, then the layered canvas stack)
// and, while the inspector is shown, a divider and the 264-point inspector. While the export sheet
// is open an overlay covers everything below the header. It keeps no state of its own: it follows
// the model, making the inspector and the export overlay afresh each time they are shown.
class EditorView final : public QWidget {
    Q_OBJECT
public:
    explicit EditorView(EditorModel& model, QWidget* parent = nullptr);
    ~EditorView() override;

    EditorHeader* header() const { return m_header; }
    QWidget* canvasColumn() const { return m_column; }
    CanvasStack* canvasStack() const { return m_stack; }
    ScreenshotCanvas* canvas() const { return m_canvas; }
    NoteBanner* noteBanner() const { return m_banner; }
    // None while hidden.
    QWidget* inspector() const { return m_inspector; }
    // None while the export sheet is closed (also while the overlay fades out).
    ExportOverlay* exportOverlay() const { return m_exportShown ? m_export.data() : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    // The note follows the capture: its walk reports after the editor opened on the picture.
    void syncBanner();
    // The banner as the note and the accessibility permission, last known, ask for; made afresh
    // when either changed.
    void showBanner(QString note, bool trusted);
    void syncInspector();
    void syncExport();
    void placeExportOverlay();

    EditorModel& m_model;
    EditorHeader* m_header;
    QWidget* m_column;
    CanvasStack* m_stack;
    ScreenshotCanvas* m_canvas;
    NoteBanner* m_banner = nullptr;
    // Asked about the permission for the banner's button without waiting on the accessibility bus.
    std::unique_ptr<PermissionProbe> m_permissions;
    QWidget* m_body;
    QPointer<QWidget> m_divider;
    QPointer<QWidget> m_inspector;
    QPointer<ExportOverlay> m_export; // also while it fades out
    bool m_exportShown = false;
};

}
