/*
 * Shows one looping scene and cross-fades to another when the step changes. At rest the current
 * Loop is a visible child that paints itself. During a change both Loops are hidden, and this
 * widget paints them through paintScene with opposite presences, driven by m_change. finishChange
 * ends either kind of change, and a non-null m_leaving is what marks one in progress.
 */
#include "onboarding/OnboardingPicture.h"

#include "onboarding/Loop.h"
#include "onboarding/Spring.h"
#include "settings/HiddenFromScreenReaders.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace pixoranda {

namespace {

constexpr double springResponse = 0.35;
constexpr double springDamping = 0.85;
constexpr double shift = 8;
constexpr double smallScale = 0.98;

// Presents the picture as a single graphic without children, so the Loop widgets inside it are not
// reported.
class PictureAccessible final : public QAccessibleWidget {
public:
    explicit PictureAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* pictureAccessible(const QString&, QObject* object)
{
    if (auto* picture = qobject_cast<OnboardingPicture*>(object))
        return new PictureAccessible(picture);
    // Qt asks the factory about other objects too; null leaves them to the remaining factories.
    return nullptr;
}

// One scene at `presence` (1 shown, 0 gone): faded, shifted down and shrunk as it goes.
void paintScene(QPainter& painter, Loop& scene, double presence, const QSizeF& size)
{
    // Only opacity is clamped. At presence 0.5 the scene is half opaque, 4 points low and scaled
    // by 0.99; a presence above 1 would lift and enlarge it slightly.
    const double shown = std::clamp(presence, 0.0, 1.0);
    if (shown <= 0)
        return;
    painter.save();
    painter.setOpacity(shown);
    const QPointF centre(size.width() / 2, size.height() / 2);
    painter.translate(centre + QPointF(0, shift * (1 - presence)));
    const double scale = smallScale + (1 - smallScale) * presence;
    painter.scale(scale, scale);
    painter.translate(-centre);
    scene.paintFrame(painter, scene.phase());
    painter.restore();
}

}

OnboardingPicture::OnboardingPicture(MakeScene makeScene, OnboardingStep step, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_makeScene(std::move(makeScene))
    , m_step(step)
{
    // Factories are registered for the whole process, so the static makes sure this one is
    // installed once, however many pictures there are.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pictureAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setAccessibleName(label);
    m_current = m_makeScene(step, this);
    hideFromScreenReaders(m_current);
    m_current->setGeometry(rect());

    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    m_change.setDuration(int(springSettlingSeconds(springResponse, springDamping) * 1000));
    m_change.setEasingCurve(springEasing<springResponse, springDamping>());
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setChangeProgress(value.toDouble()); });
    connect(&m_change, &QVariantAnimation::finished, this, &OnboardingPicture::finishChange);
}

void OnboardingPicture::setStep(OnboardingStep step, const QString& label, bool animated)
{
    setAccessibleName(label);
    if (step == m_step)
        return;
    m_step = step;
    m_change.stop();
    // A change that is still running is cut short: its leaving scene goes, and the scene that was
    // arriving becomes the one that leaves.
    if (m_leaving)
        m_leaving->deleteLater();
    m_leaving = m_current;
    m_current = m_makeScene(step, this);
    hideFromScreenReaders(m_current);
    // Needed even while hidden, because a Loop centres its scene by its own size.
    m_current->setGeometry(rect());
    if (!animated) {
        finishChange();
        return;
    }
    // Both scenes are drawn here while they change places; their own frames stop meanwhile.
    m_leaving->hide();
    m_current->hide();
    m_progress = 0;
    m_change.start();
    update();
}

void OnboardingPicture::setChangeProgress(double progress)
{
    m_progress = progress;
    update();
}

void OnboardingPicture::finishChange()
{
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    m_progress = 1;
    // A child created under a visible parent stays hidden until it is shown, and an animated
    // change has hidden it explicitly as well.
    m_current->show();
    update();
}

void OnboardingPicture::paintChange(QPainter& painter, double progress)
{
    const QSizeF size(this->size());
    if (m_leaving)
        paintScene(painter, *m_leaving, 1 - progress, size);
    paintScene(painter, *m_current, progress, size);
}

void OnboardingPicture::paintEvent(QPaintEvent*)
{
    // At rest the child paints itself; drawing here too would paint the scene twice.
    if (!m_leaving)
        return;
    QPainter painter(this);
    paintChange(painter, m_progress);
}

void OnboardingPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (Loop* scene : { m_current, m_leaving })
        if (scene)
            scene->setGeometry(rect());
}

}
