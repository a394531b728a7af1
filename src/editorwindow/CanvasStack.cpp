/*
 * Layers the canvas column and moves the notice toast in and out. Each change of the model runs
 * syncNotice, which compares the model's notice with m_shownNotice and starts the animation when a
 * notice comes or goes. The animation writes m_toastProgress, and placeToast turns that one number
 * into the toast's position and opacity. The toast outlives its notice until the way out has
 * finished.
 */
#include "editorwindow/CanvasStack.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/GlassCapsule.h"
#include "editorwindow/NoticeToast.h"
#include "editorwindow/ZoomHint.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

namespace pixoranda {

namespace {

constexpr int toastMotionMs = 500;

}

CanvasStack::CanvasStack(EditorModel& model, QWidget* canvas, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_backdrop(new CanvasBackdrop(this))
    , m_canvas(canvas)
    , m_hint(new ZoomHint(model, this))
{
    setAccessibleName(QStringLiteral("Screenshot canvas"));
    // This must come before stackUnder, which works between siblings of one parent.
    m_canvas->setParent(this);
    m_backdrop->lower();
    m_canvas->stackUnder(m_hint);
    m_hint->installEventFilter(this);
    m_hint->adjustSize();

    m_toastMotion.setDuration(toastMotionMs);
    m_toastMotion.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_toastMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_toastProgress = value.toDouble();
        placeToast();
    });
    // Also runs when the way in ends, so the toast is deleted just when no notice is shown.
    // Deleting it clears the QPointer.
    connect(&m_toastMotion, &QVariantAnimation::finished, this, [this] {
        if (!m_shownNotice && m_toast)
            delete m_toast.data();
    });
    connect(&model, &EditorModel::changed, this, &CanvasStack::syncNotice);
    // Picks up a notice the model already had before the connection was made.
    syncNotice();
}

CanvasStack::~CanvasStack() = default;

void CanvasStack::syncNotice()
{
    const std::optional<QString>& notice = m_model.notice();
    // A new text for a toast already in place is swapped in without starting the motion again.
    if (notice && m_shownNotice && m_toast) {
        if (m_toast->text() != *notice) {
            m_toast->setText(*notice);
            placeToast();
        }
        return;
    }
    if (bool(notice) == m_shownNotice)
        return;
    m_shownNotice = bool(notice);
    if (m_shownNotice) {
        if (m_toast) // still leaving: the new notice takes its place at once
            delete m_toast.data();
        // Closing the toast just tells the model; the way out starts when syncNotice finds the
        // notice gone.
        m_toast = new NoticeToast(*notice, [this] { m_model.dismissNotice(); }, this);
        m_toast->setGraphicsEffect(new QGraphicsOpacityEffect(m_toast));
        m_toastProgress = 0;
        placeToast();
        m_toast->show();
        m_toast->raise();
    }
    m_toastMotion.stop();
    // Starting from the current progress lets a toast turn round midway: dismissed at 0.4, it runs
    // from 0.4 to 0 without a jump.
    m_toastMotion.setStartValue(m_toastProgress);
    m_toastMotion.setEndValue(m_shownNotice ? 1.0 : 0.0);
    m_toastMotion.start();
}

void CanvasStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    m_canvas->setGeometry(rect());
    placeOverlays();
}

bool CanvasStack::eventFilter(QObject* watched, QEvent* event)
{
    // The readout can change its size by itself, so it is centred again each time. The event is
    // passed on, and the readout still handles it.
    if (watched == m_hint && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (event->type() == QEvent::LayoutRequest)
            m_hint->adjustSize();
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasStack::placeOverlays()
{
    // The readout's capsule, not its shadow, sits 16 points above the bottom edge.
    const QSize hint = m_hint->size();
    const int shadowBelow = GlassCapsule::shadowMargins().bottom();
    // With a height of 600, a readout 60 high and a shadow of 12 below, the top is 600 - 16 - 60 +
    // 12 = 536, so the capsule ends at 584.
    m_hint->move((width() - hint.width()) / 2, height() - edgeMargin - hint.height() + shadowBelow);
    placeToast();
}

void CanvasStack::placeToast()
{
    if (!m_toast)
        return;
    const QMargins card = NoticeToast::cardMargins();
    const QSize size = m_toast->sizeForCardWidth(std::max(0, width() - 2 * edgeMargin));
    const int restingTop = edgeMargin - card.top();
    const int hiddenTop = -size.height();
    // For a toast 80 high with a card margin of 10, resting is at 6 and hidden at -80, so progress
    // 0.5 gives -80 + 86 * 0.5 = -37.
    const int top = int(std::lround(hiddenTop + (restingTop - hiddenTop) * m_toastProgress));
    m_toast->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_toast->graphicsEffect()))
        effect->setOpacity(m_toastProgress);
}

}
