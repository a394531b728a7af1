/*
 * Lays out the editor's content and keeps the banner, inspector and export overlay in step with
 * the model. Every change signal runs sync, whose three steps each compare what is shown with what
 * the model asks for and return early when they agree, so repeated signals don't rebuild widgets.
 * An answer from the permission probe can remake the banner as well. The export overlay sits in no
 * layout, so its geometry is set by hand when it is made and at each resize.
 */
#include "editorwindow/EditorView.h"

#include "controls/Divider.h"
#include "editor/EditorModel.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorHeader.h"
#include "editorwindow/EditorLayout.h"
#include "editorwindow/ExportOverlay.h"
#include "editorwindow/NoteBanner.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "inspector/InspectorView.h"
#include "platform/PermissionProbe.h"
#include "platform/Permissions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pixoranda {

EditorView::EditorView(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumSize(EditorLayout::minimumWidth, EditorLayout::minimumHeight);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_header = new EditorHeader(model, this);
    stack->addWidget(m_header);

    m_body = new QWidget(this);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_column = new QWidget(m_body);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_canvas = new ScreenshotCanvas(model);
    m_stack = new CanvasStack(model, m_canvas, m_column);
    column->addWidget(m_stack, 1);
    row->addWidget(m_column, 1);
    stack->addWidget(m_body, 1);

    connect(&model, &EditorModel::changed, this, &EditorView::sync);
    sync();
}

// Defined here because PermissionProbe is only forward-declared in the header, and the unique_ptr
// needs the complete type to delete it.
EditorView::~EditorView() = default;

void EditorView::sync()
{
    syncBanner();
    syncInspector();
    syncExport();
}

void EditorView::syncBanner()
{
    // An empty note never equals the banner's text, so a note that went away falls through to the
    // removal below.
    const std::optional<QString>& note = m_model.capture().elementsNote;
    if (m_banner && note == m_banner->text())
        return;
    if (!m_banner && !note)
        return;
    if (!note) {
        delete m_banner;
        m_banner = nullptr;
        return;
    }
    // The button follows the last answer about the permission, at once; the bus is asked again,
    // and a different answer remakes the banner.
    if (!m_permissions) {
        m_permissions = std::make_unique<SystemPermissionProbe>();
        // Connected once, when the probe is made. The probe outlives the banner, so an answer may
        // arrive when there is none to update.
        connect(m_permissions.get(), &PermissionProbe::answered, this, [this](PermissionFlags flags) {
            if (m_banner && m_banner->trusted() != flags.accessGranted)
                showBanner(m_banner->text(), flags.accessGranted);
        });
    }
    showBanner(*note, m_permissions->current().accessGranted);
    // Asked only after the banner exists, because the handler ignores answers that find no banner.
    m_permissions->probe();
}

void EditorView::showBanner(QString note, bool trusted)
{
    // `note` is this call's own copy, so it stays valid even when it came from the banner deleted
    // here.
    delete m_banner;
    m_banner = new NoteBanner(note, trusted, [] { openPrivacyPane(PermissionKind::accessibility); }, m_column);
    static_cast<QVBoxLayout*>(m_column->layout())->insertWidget(0, m_banner);
}

void EditorView::syncInspector()
{
    const bool shown = bool(m_inspector);
    if (shown == m_model.showsInspector())
        return;
    if (!m_model.showsInspector()) {
        // Deleting a widget also takes it out of the row's layout, and the QPointers turn null by
        // themselves, which is what the next sync reads as hidden.
        delete m_divider.data();
        delete m_inspector.data();
        return;
    }
    auto* row = static_cast<QHBoxLayout*>(m_body->layout());
    m_divider = makeVerticalDivider(m_body);
    m_inspector = new InspectorView(m_model, m_body);
    EditorAppearance::apply(*m_inspector);
    row->addWidget(m_divider);
    row->addWidget(m_inspector);
}

void EditorView::syncExport()
{
    // Compared with the flag and not with m_export, since a dismissed overlay can still exist
    // while it fades out.
    if (m_exportShown == m_model.showsExport())
        return;
    m_exportShown = m_model.showsExport();
    if (!m_exportShown) {
        if (m_export)
            m_export->dismiss();
        return;
    }
    if (m_export) // still fading out: gone at once, a fresh sheet takes its place
        delete m_export.data();
    m_export = new ExportOverlay(m_model, this);
    EditorAppearance::apply(*m_export);
    // Placed before it is shown, so it doesn't first appear at a default size; raise then puts it
    // above its sibling widgets.
    placeExportOverlay();
    m_export->show();
    m_export->raise();
}

void EditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeExportOverlay();
}

void EditorView::placeExportOverlay()
{
    // A 1000×600 view gives an overlay of 1000×544 at y = 56; the max keeps the height from going
    // negative in a view shorter than the header.
    if (m_export)
        m_export->setGeometry(0, EditorLayout::headerHeight, width(), std::max(0, height() - EditorLayout::headerHeight));
}

}
