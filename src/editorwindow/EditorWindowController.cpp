#include "editorwindow/EditorWindowController.h"

#include "controls/InspectorLook.h"
#include "editor/EditorModel.h"
#include "editorwindow/BackingStorePrefault.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorEventMonitor.h"
#include "editorwindow/EditorLayout.h"
#include "editorwindow/EditorScrollRouting.h"
#include "editorwindow/EditorView.h"
#include "editorwindow/EditorWindowSize.h"
#include "editorwindow/ZoomHint.h"
#include "platform/DesktopDialogs.h"
#include "platform/Preferences.h"
#include "platform/ScreenFit.h"
#include "platform/SymbolIcons.h"
#include "platform/X11WindowDestroyWatch.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace pixoranda {

namespace {

constexpr std::chrono::milliseconds sizeSavingDelay { 300 };
// The opening picture goes to the clipboard after the window's first frame, or after this long
// when the window is not shown.
constexpr std::chrono::seconds latestOpeningCopy { 1 };

// The top-level window: it reports what happens to it and leaves every decision to its controller.
class EditorWindow final : public QWidget {
public:
    explicit EditorWindow(EditorWindowController& controller)
        : m_controller(controller)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowDeactivate)
            m_controller.windowDidResignKey();
        else if (event->type() == QEvent::WindowActivate)
            m_controller.windowDidBecomeKey();
        return QWidget::event(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        m_controller.windowWillClose();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_controller.windowDidResize(event->spontaneous(), event->size());
    }

private:
    EditorWindowController& m_controller;
};

// The window commands that stay Qt actions: the routing leaves these keys alone.
void addWindowActions(QWidget& window)
{
    auto* close = new QAction(QStringLiteral("Close"), &window);
    close->setObjectName(QStringLiteral("performClose"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    auto* minimize = new QAction(QStringLiteral("Minimize"), &window);
    minimize->setObjectName(QStringLiteral("performMiniaturize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(minimize, &QAction::triggered, &window, &QWidget::showMinimized);
    window.addAction(close);
    window.addAction(minimize);
}

// The screen an editor opens on: the one under the pointer, else the primary one. With one screen
// there is no need to ask the display server where the pointer is.
QScreen* mainScreen()
{
    if (QGuiApplication::screens().size() <= 1)
        return QGuiApplication::primaryScreen();
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

// Popups and popover-like panels of the editor: focus moving to them leaves the text being typed open.
bool isEditorPanel(const QWidget* window)
{
    if (!window)
        return false;
    return qobject_cast<const QColorDialog*>(window) || window->windowType() == Qt::Popup
        || QString::fromLatin1(window->metaObject()->className()).contains(QLatin1String("Popover"));
}

}

EditorWindowController::EditorWindowController(Capture capture, QObject* parent)
    : EditorWindowController(std::move(capture), EditorPlatform::shared(), parent)
{
}

EditorWindowController::EditorWindowController(Capture capture, EditorPlatform platform, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_model(std::make_unique<EditorModel>(std::move(capture), std::nullopt, platform, nullptr, EditorModel::OpeningCopy::whenAsked))
{
    build();
    QTimer::singleShot(latestOpeningCopy, m_model.get(), &EditorModel::publishOpeningCopy);
}

EditorWindowController::~EditorWindowController()
{
    // The window's views watch the model: they go first, after what works on the window's store.
    m_prefault.reset();
    m_window.reset();
}

QString EditorWindowController::editorTitle(const Capture& capture)
{
    switch (capture.kind) {
    case Capture::Kind::display:
        return QStringLiteral("Full Screen");
    case Capture::Kind::area:
        return QStringLiteral("Selected Area");
    case Capture::Kind::window:
        break;
    }
    QStringList parts;
    if (capture.appName)
        parts << *capture.appName;
    if (capture.windowTitle)
        parts << *capture.windowTitle;
    return parts.join(QStringLiteral(" – "));
}

void EditorWindowController::prepareResources()
{
    std::vector<QFont> fonts;
    for (const int points : { 11, 12, 13 }) {
        for (const QFont::Weight weight : { QFont::Normal, QFont::Medium, QFont::DemiBold })
            fonts.push_back(EditorAppearance::font(points, weight));
        fonts.push_back(InspectorLook::readoutFont(points));
    }
    // The font of the editor's menus, polished with the window before its first paint, and the
    // zoom readout's, which sizes the readout as the canvas is made.
    fonts.push_back(QApplication::font("QMenu"));
    fonts.push_back(ZoomHint::digitsFont());
    // Drawn once, so their common glyphs are rasterised too.
    QImage sample(QSize(64, 16), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sample);
    for (const QFont& font : fonts) {
        painter.setFont(font);
        painter.drawText(QPointF(0, 12), QStringLiteral("Pixoranda 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ %.,"));
    }
    painter.end();
    // A symbol the theme may draw: the first reads the theme's index, whichever symbol it is.
    SymbolIcons::pixmap(QStringLiteral("arrow.uturn.backward"), 16, 1, EditorAppearance::labelColor());
}

void EditorWindowController::build()
{
    QScreen* screen = mainScreen();
    std::optional<Size> visible;
    if (screen)
        visible = Size { double(screen->availableGeometry().width()), double(screen->availableGeometry().height()) };
    std::optional<Size> remembered;
    if (const std::optional<QString> saved = m_platform.preferences.stringValue(QString::fromLatin1(EditorWindowSize::preferenceKey)))
        remembered = EditorWindowSize::parseSizeString(*saved);
    const Size size = EditorWindowSize::openingSize(visible, remembered);
    const QSize pixels(int(std::lround(size.width)), int(std::lround(size.height)));

    // An editor window another client destroys closes as on Escape, and lets go of its editor.
    X11WindowDestroyWatch::install();
    m_window = std::make_unique<EditorWindow>(*this);
    const QString title = editorTitle(m_model->capture());
    m_window->setWindowTitle(title.isEmpty() ? QStringLiteral("Pixoranda") : title);
    auto* content = new QVBoxLayout(m_window.get());
    content->setContentsMargins(0, 0, 0, 0);
    m_view = new EditorView(*m_model, m_window.get());
    content->addWidget(m_view);
    EditorAppearance::apply(*m_window);
    // On a screen smaller than the editor's minimum the window takes the screen, and the inspector
    // scrolls.
    ScreenFit::place(*m_window, m_view, pixels, QSize(EditorLayout::minimumWidth, EditorLayout::minimumHeight), screen);
    m_sizeByCode = m_window->size();
    addWindowActions(*m_window);

    m_sizeSaving.setSingleShot(true);
    m_sizeSaving.setInterval(sizeSavingDelay);
    connect(&m_sizeSaving, &QTimer::timeout, this, &EditorWindowController::saveWindowSize);

    m_keyMonitor = new EditorEventMonitor(*this);
    if (!m_keyMonitor->isInstalled()) {
        delete m_keyMonitor;
        m_keyMonitor = nullptr;
    }
    layoutTrafficLights();
}

const Capture& EditorWindowController::capture() const { return m_model->capture(); }

void EditorWindowController::showWindow()
{
    if (!m_prefault)
        m_prefault = std::make_unique<BackingStorePrefault>(*m_window);
    if (!m_firstFramePainted)
        if (QWindow* handle = m_window->windowHandle())
            handle->installEventFilter(this);
    if (m_window->isVisible() || m_view->isHidden()) {
        m_window->show();
        return;
    }
    // The window is mapped before its contents are laid out and shown: the window manager takes a
    // new window in (reading its properties while it holds the server) meanwhile, instead of after.
    // Nothing is painted before this returns, so the first frame still shows the whole view.
    m_view->hide();
    m_window->show();
    m_view->show();
}

bool EditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || watched != m_window->windowHandle())
        return QObject::eventFilter(watched, event);
    // The exposure is painted and flushed while the event is handled: the notice follows it.
    QTimer::singleShot(0, this, [this] {
        QWindow* handle = m_window->windowHandle();
        if (m_firstFramePainted || !handle || !handle->isExposed())
            return;
        m_firstFramePainted = true;
        handle->removeEventFilter(this);
        m_model->publishOpeningCopy();
        emit firstFramePainted();
    });
    return false;
}

bool EditorWindowController::handleMonitoredEvent(QObject* receiver, QEvent* event)
{
    if (m_closed)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt offers each key to the focused widget before its actions: claiming the keys the editor
        // consumes keeps a window action (or a widget) from taking them first.
        const auto* widget = qobject_cast<const QWidget*>(receiver);
        if (!widget || widget->window() != m_window.get())
            return false;
        if (!keyRoute(static_cast<const QKeyEvent&>(*event)).consumed())
            return false;
        event->accept();
        return true;
    }
    // Every other event is decided once, where it reaches the window, before any widget sees it.
    if (!m_window->windowHandle() || receiver != m_window->windowHandle())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isModifierKey(key.key())) {
            if (!m_model->showsExport()) {
                const bool alt = key.key() == Qt::Key_Alt ? event->type() == QEvent::KeyPress : bool(key.modifiers() & Qt::AltModifier);
                setOptionHeld(alt);
            }
            return false;
        }
        return event->type() == QEvent::KeyPress && handleKeyDown(key);
    }
    case QEvent::Wheel:
        return !m_model->showsExport() && handleScroll(static_cast<const QWheelEvent&>(*event));
    case QEvent::NativeGesture:
        return !m_model->showsExport() && handlePinch(static_cast<const QNativeGestureEvent&>(*event));
    default:
        return false;
    }
}

bool EditorWindowController::handleScroll(const QWheelEvent& event)
{
    const EditorScroll scroll { event.position(), QSizeF(m_window->size()), m_model->showsInspector(),
        bool(event.modifiers() & Qt::ControlModifier), event.pixelDelta(), event.angleDelta() };
    const EditorScrollRoute route = routeScroll(scroll);
    switch (route.kind) {
    case EditorScrollRoute::Kind::none:
        return false;
    case EditorScrollRoute::Kind::zoom:
        m_model->zoomBy(route.factor);
        break;
    case EditorScrollRoute::Kind::pan:
        m_model->panBy(route.delta.width, route.delta.height);
        break;
    }
    return true;
}

bool EditorWindowController::handlePinch(const QNativeGestureEvent& event)
{
    if (event.gestureType() != Qt::ZoomNativeGesture)
        return false;
    m_model->zoomBy(pinchFactor(event.value()));
    return true;
}

EditorKeyRoute EditorWindowController::keyRoute(const QKeyEvent& event) const
{
    EditorKeyState state;
    state.showsExport = m_model->showsExport();
    state.textDraftOpen = m_model->textDraft().has_value();
    state.editingField = isEditingField();
    state.tool = m_model->tool();
    state.markSelected = m_model->selectedID().has_value();
    state.shotSelected = m_model->shotSelected();
    state.hasWindowFrame = m_model->capture().windowFrame.has_value();
    return routeEditorKey(state, EditorKey::from(event));
}

bool EditorWindowController::handleKeyDown(const QKeyEvent& event)
{
    const EditorKeyRoute route = keyRoute(event);
    if (!route.consumed())
        return false;
    // A held Ctrl+C repeats: the copy made at its press is the one meant.
    if (event.isAutoRepeat() && route.action == EditorKeyAction::copy)
        return true;
    performKeyRoute(route);
    return true;
}

void EditorWindowController::performKeyRoute(const EditorKeyRoute& route)
{
    EditorModel& model = *m_model;
    using Action = EditorKeyAction;
    switch (route.action) {
    case Action::none:
        break;
    case Action::closeExport:
        model.setShowsExport(false);
        break;
    case Action::finishTextDraft:
        model.commitTextDraft(true);
        break;
    case Action::insertLineBreak:
        insertLineBreak();
        break;
    case Action::zoomIn:
        model.zoomBy(1.25);
        break;
    case Action::zoomOut:
        model.zoomBy(0.8);
        break;
    case Action::zoomToFit:
        model.setZoom(std::nullopt);
        break;
    case Action::undo:
        model.undo();
        break;
    case Action::redo:
        model.redo();
        break;
    case Action::copy:
        if (!model.copyMarks())
            model.copyImage();
        break;
    case Action::cut:
        model.cutMarks();
        break;
    case Action::paste:
        model.paste();
        break;
    case Action::duplicate:
        model.duplicateSelection();
        break;
    case Action::openExport:
        model.openExport();
        break;
    case Action::toggleInspector:
        model.setShowsInspector(!model.showsInspector());
        break;
    case Action::deleteSelection:
        model.deleteSelection();
        break;
    case Action::parentLevelUp:
        model.changeParentLevels(1);
        break;
    case Action::parentLevelDown:
        model.changeParentLevels(-1);
        break;
    case Action::deselect:
        model.deselect();
        break;
    case Action::closeWindow:
        m_window->close();
        break;
    case Action::selectTool:
        model.setTool(std::nullopt);
        break;
    case Action::chooseTool:
        model.setTool(route.tool);
        break;
    case Action::addImage:
        model.addImage();
        break;
    case Action::toggleCurvedArrows:
        model.setCurvedArrows(!model.curvedArrows());
        break;
    case Action::toggleFitToWindow:
        model.setFitToWindow(!model.fitToWindow());
        break;
    case Action::beep:
        m_platform.dialogs.beep();
        break;
    case Action::pickColor:
        if (route.color)
            model.pickColor(*route.color);
        break;
    }
}

void EditorWindowController::insertLineBreak()
{
    QWidget* focus = m_window->focusWidget();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        text->insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        text->insertPlainText(QStringLiteral("\n"));
        return;
    }
    std::optional<TextDraft> draft = m_model->textDraft();
    if (!draft)
        return;
    draft->text += QLatin1Char('\n');
    m_model->setTextDraft(std::move(draft));
}

bool EditorWindowController::isEditingField() const
{
    const QWidget* focus = m_window->focusWidget();
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus))
        return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    return false;
}

void EditorWindowController::setOptionHeld(bool held)
{
    if (m_model->optionHeld() == held)
        return;
    m_model->setOptionHeld(held);
    m_model->refreshHoveredElement(false);
}

void EditorWindowController::windowDidResize(bool byWindowManager, QSize size)
{
    if (!byWindowManager) {
        m_sizeByCode = size;
        m_sizeSaving.stop();
        return;
    }
    // The window system's answer to our own resize is no resize of the user's.
    if (size == m_sizeByCode)
        return;
    m_sizeByCode = QSize();
    m_sizeSaving.start();
}

void EditorWindowController::saveWindowSize()
{
    if (m_closed || !m_window->isVisible() || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QSize size = m_window->size();
    m_platform.preferences.setString(QString::fromLatin1(EditorWindowSize::preferenceKey),
        EditorWindowSize::sizeString({ double(size.width()), double(size.height()) }));
}

void EditorWindowController::windowDidResignKey()
{
    // Acted on a turn later: which window took the focus is known only then, and a window manager
    // that bounces focus may have given it back.
    const QPointer<EditorWindowController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->checkResignedKey();
    });
}

void EditorWindowController::checkResignedKey()
{
    if (m_closed || m_window->isActiveWindow())
        return;
    QWidget* key = QApplication::activeWindow();
    if (isEditorPanel(key)) {
        m_model->finalizeClipboard();
        return;
    }
    // A window of the editor's own (a sheet, a dialog) keeps the text being typed open.
    const QWidget* keyParent = key && key->parentWidget() ? key->parentWidget()->window() : nullptr;
    if (keyParent != m_window.get())
        m_model->commitTextDraft(false);
    m_model->finalizeClipboard();
}

void EditorWindowController::windowDidBecomeKey()
{
    // Alt may have gone down or up while another window had the keys.
    setOptionHeld(bool(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier));
}

void EditorWindowController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_sizeSaving.stop();
    // The final picture must hold what is being typed (and the text mark being re-edited, which
    // renders leave out while its draft is open) and a mark still being dragged, where it is now.
    m_model->settleMarks();
    m_model->finalizeClipboard();
    // The last slider step may still wait for the edits to pause.
    m_model->saveRememberedStyles();
    if (m_keyMonitor) {
        m_keyMonitor->remove();
        // Closing may come from inside the monitor's own handler (Escape).
        m_keyMonitor->deleteLater();
        m_keyMonitor = nullptr;
    }
    // The callback usually lets go of this controller: nothing of it is used afterwards.
    if (const auto callback = onClose)
        callback(this);
}

}
