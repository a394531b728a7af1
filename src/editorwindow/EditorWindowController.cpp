#include "editorwindow/EditorWindowController.h"

#include "editor/EditorModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace pixoranda {

namespace {

// The model's shot, scaled to fit and centred on a neutral grey. It reads the picture at each
// paint and keeps no copy, so the model can go on drawing into it.
class RenderedShotView final : public QWidget {
public:
    RenderedShotView(const EditorModel& model, std::function<void()> closing, std::function<void()> deactivated)
        : m_model(model)
        , m_closing(std::move(closing))
        , m_deactivated(std::move(deactivated))
    {
        connect(&model, &EditorModel::changed, this, qOverload<>(&QWidget::update));
        connect(&model.live(), &LiveCanvasState::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(236, 236, 236));
        const std::optional<QImage>& dragged = m_model.live().rendered();
        const QImage& image = dragged ? *dragged : m_model.rendered();
        if (image.isNull())
            return;
        const Size points = m_model.capture().pointSize();
        QSizeF size = QSizeF(points.width, points.height).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        m_closing();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && !isActiveWindow())
            m_deactivated();
    }

private:
    const EditorModel& m_model;
    std::function<void()> m_closing;
    std::function<void()> m_deactivated;
};

// The edit commands every editor window offers, with the desktop's standard shortcuts. There is
// no application menu bar on this desktop, so the window carries them itself.
void addStandardActions(QWidget& window, EditorModel& model)
{
    struct Command { const char* name; const char* title; QKeySequence keys; };
    const Command commands[] {
        { "undo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z) },
        { "redo", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) },
        { "cut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X) },
        { "copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C) },
        { "paste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V) },
        { "selectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A) },
        { "performClose", "Close", QKeySequence(Qt::CTRL | Qt::Key_W) },
        { "performMiniaturize", "Minimize", QKeySequence(Qt::CTRL | Qt::Key_M) },
    };
    for (const Command& command : commands) {
        auto* action = new QAction(QString::fromLatin1(command.title), &window);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcut(command.keys);
        window.addAction(action);
    }
    const auto actions = window.actions();
    QObject::connect(actions[0], &QAction::triggered, &model, &EditorModel::undo);
    QObject::connect(actions[1], &QAction::triggered, &model, &EditorModel::redo);
    QObject::connect(actions[3], &QAction::triggered, &model, &EditorModel::copyImage);
    QObject::connect(actions[6], &QAction::triggered, &window, &QWidget::close);
    QObject::connect(actions[7], &QAction::triggered, &window, &QWidget::showMinimized);
}

QSize windowSize(const Capture& capture)
{
    const Size points = capture.pointSize();
    QSize size(int(points.width), int(points.height));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.8);
    return size.expandedTo(QSize(480, 320));
}

}

EditorWindowController::EditorWindowController(Capture capture, QObject* parent)
    : QObject(parent)
    , m_model(std::make_unique<EditorModel>(std::move(capture), std::nullopt, EditorPlatform::shared()))
{
    m_window = std::make_unique<RenderedShotView>(*m_model, [this] { windowClosing(); }, [this] { windowDeactivated(); });
    m_window->setWindowTitle(m_model->capture().windowTitle.value_or(QStringLiteral("Pixoranda")));
    m_window->resize(windowSize(m_model->capture()));
    addStandardActions(*m_window, *m_model);
}

EditorWindowController::~EditorWindowController() = default;

const Capture& EditorWindowController::capture() const { return m_model->capture(); }

void EditorWindowController::showWindow()
{
    m_window->show();
}

void EditorWindowController::windowDeactivated()
{
    // Acted on only after the change has settled: activation may be on its way back (a window
    // manager that bounces focus), and which window took it over is known only then.
    QTimer::singleShot(0, this, [this] {
        if (m_closed || m_window->isActiveWindow())
            return;
        const QWidget* active = QApplication::activeWindow();
        // A window of the editor's own (a sheet, a dialog) keeps the text being typed open.
        if (!active || active->parentWidget() == nullptr || active->parentWidget()->window() != m_window.get())
            m_model->commitTextDraft(false);
        m_model->finalizeClipboard();
    });
}

void EditorWindowController::windowClosing()
{
    if (m_closed)
        return;
    m_closed = true;
    m_model->finalizeClipboard();
    // The callback usually lets go of this controller: nothing of it is used afterwards.
    if (const auto callback = onClose)
        callback(this);
}

}
