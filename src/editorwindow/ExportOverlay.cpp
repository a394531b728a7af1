/*
 * Stacks a dark layer that catches clicks and the export sheet over the editor, and fades both as
 * one through a single opacity effect. A click on the dark layer only changes the model; the
 * overlay goes when dismiss is called.
 */
#include "editorwindow/ExportOverlay.h"

#include "editor/EditorModel.h"
#include "inspector/ExportSheet.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

namespace pixoranda {

namespace {

class DimmedLayer final : public QWidget {
public:
    DimmedLayer(EditorModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 46)); }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_model.setShowsExport(false);
    }

private:
    EditorModel& m_model;
};

}

ExportOverlay::ExportOverlay(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_dimmed(new DimmedLayer(model, this))
    , m_sheet(new ExportSheet(model, this))
{
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    m_fade.setDuration(fadeMs);
    m_fade.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    fade(1);
}

void ExportOverlay::dismiss()
{
    // The overlay stays visible while it fades, so clicks must already pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // stop() in fade does not emit finished, so only the end of the fade out deletes the overlay.
    connect(&m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    fade(0);
}

void ExportOverlay::fade(double to)
{
    m_fade.stop();
    // Starting from the opacity now shown lets a dismissal halfway through the fade in go on from
    // 0.5 without a jump.
    m_fade.setStartValue(static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->opacity());
    m_fade.setEndValue(to);
    m_fade.start();
}

void ExportOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dimmed->setGeometry(rect());
    m_sheet->move((width() - m_sheet->width()) / 2, 0);
}

}
