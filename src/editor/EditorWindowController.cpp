/*
 * Shows one capture in its own window and reports its closing once. The controller builds the view
 * from the capture's image, sizes it to the capture within the screen, and attaches the shortcut
 * actions. A close event travels from the view through the function it was given to windowClosing,
 * which marks the controller closed and then calls onClose. The controller owns the window, so
 * letting go of the controller destroys the window too.
 */
#include "editor/EditorWindowController.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace pixoranda {

namespace {

// The picture, scaled to fit and centred on a neutral grey.
class CaptureImageView final : public QWidget {
public:
    CaptureImageView(QImage image, std::function<void()> closing)
        : m_image(std::move(image))
        , m_closing(std::move(closing))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(236, 236, 236));
        if (m_image.isNull())
            return;
        // A 1000 by 500 image in an 800 by 600 view becomes 800 by 400, leaving grey bands of 100
        // above and below.
        QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        m_closing();
    }

private:
    QImage m_image;
    std::function<void()> m_closing;
};

// The edit commands every editor window offers, with the desktop's standard shortcuts. There is
// no application menu bar on this desktop, so the window carries them itself.
void addStandardActions(QWidget& window)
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
    // The indices below are positions in the command table: 6 is performClose and 7 is
    // performMiniaturize. They hold while the window had no actions beforehand, and must change
    // with the table's order.
    const auto actions = window.actions();
    QObject::connect(actions[6], &QAction::triggered, &window, &QWidget::close);
    QObject::connect(actions[7], &QAction::triggered, &window, &QWidget::showMinimized);
}

// Width and height are limited separately: with 1920 by 1080 available, a 3000 by 500 capture
// opens at 1536 by 500. The minimum is applied last, so it wins over the screen limit, and a 100
// by 50 capture opens at 480 by 320.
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
    , m_capture(std::move(capture))
{
    m_window = std::make_unique<CaptureImageView>(m_capture.image, [this] { windowClosing(); });
    m_window->setWindowTitle(m_capture.windowTitle.value_or(QStringLiteral("Pixoranda")));
    m_window->resize(windowSize(m_capture));
    addStandardActions(*m_window);
}

EditorWindowController::~EditorWindowController() = default;

void EditorWindowController::showWindow()
{
    m_window->show();
}

void EditorWindowController::windowClosing()
{
    if (m_closed)
        return;
    // Set before the callback runs, so a further close event arriving meanwhile returns early.
    m_closed = true;
    // The callback usually lets go of this controller: nothing of it is used afterwards.
    if (const auto callback = onClose)
        callback(this);
}

}
