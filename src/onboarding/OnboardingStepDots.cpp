/*
 * Lays out the step buttons from one number per dot, its emphasis, which sets both the colour and
 * the width of its capsule. A change of step runs one animation that takes emphasis from the old
 * dot and gives it to the new one, and each value lays the row out again. A click only emits
 * chosen; the checked mark moves and the slide starts when the owner calls setCurrent.
 */
#include "onboarding/OnboardingStepDots.h"

#include "onboarding/Spring.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QPainter>

namespace pixoranda {

namespace {

constexpr double dotSide = 7;
constexpr double currentWidth = 18;
constexpr double spacing = 8;

// One dot; `emphasis` runs from 0 (another step's) to 1 (the current step's).
class StepDot final : public QAbstractButton {
public:
    StepDot(int number, QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        // Keeps the dots out of the Tab order, and a click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Step %1 of 6").arg(number));
    }
    double emphasis = 0;
    // Grows linearly with emphasis: at 0.5 the capsule is 7 + 11 × 0.5 = 12.5 wide.
    double capsuleWidth() const { return dotSide + (currentWidth - dotSide) * emphasis; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor& from = brandHairline();
        const QColor& to = brandInk();
        const auto mix = [this](double a, double b) { return a + (b - a) * emphasis; };
        const QColor fill = QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
            float(mix(from.blueF(), to.blueF())));
        painter.fillPath(capsule(QRectF(0, 0, capsuleWidth(), dotSide)), fill);
    }
};

}

OnboardingStepDots::OnboardingStepDots(OnboardingStep current, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
{
    for (int index = 0; index < 6; ++index) {
        auto* dot = new StepDot(index + 1, this);
        dot->emphasis = index == int(current) ? 1 : 0;
        dot->setChecked(index == int(current));
        const auto step = OnboardingStep(index);
        connect(dot, &QAbstractButton::clicked, this, [this, step, dot] {
            dot->setChecked(step == m_current); // a click does not check it: the step change does
            emit chosen(step);
        });
        m_dots[std::size_t(index)] = dot;
    }
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setDuration(250);
    m_slide.setEasingCurve(easeInOutCurve());
    setFixedSize(sizeHint());
    // Reads all six entries of m_dots, so it has to follow the loop that fills them.
    layOut();
}

QSize OnboardingStepDots::sizeHint() const
{
    // 35 + 18 + 40 = 93 by 7. The sum also holds during a slide, as the two moving emphases add up
    // to 1, so the fixed size stays right.
    return { int(5 * dotSide + currentWidth + 5 * spacing), int(dotSide) };
}

void OnboardingStepDots::setCurrent(OnboardingStep step)
{
    if (step == m_current)
        return;
    const OnboardingStep previous = m_current;
    m_current = step;
    for (int index = 0; index < 6; ++index)
        m_dots[std::size_t(index)]->setChecked(index == int(step));
    m_slide.stop();
    // Without this the handler of the last change would stay connected and keep moving its own
    // pair of dots.
    disconnect(&m_slide, &QVariantAnimation::valueChanged, this, nullptr);
    // Every dot but the two that trade places is at rest; those two share the wide one's width.
    for (int index = 0; index < 6; ++index)
        static_cast<StepDot*>(m_dots[std::size_t(index)])->emphasis = index == int(previous) ? 1 : 0;
    auto* leaving = static_cast<StepDot*>(m_dots[std::size_t(previous)]);
    auto* arriving = static_cast<StepDot*>(m_dots[std::size_t(step)]);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this, leaving, arriving](const QVariant& value) {
        const double progress = value.toDouble();
        leaving->emphasis = 1 - progress;
        arriving->emphasis = progress;
        layOut();
    });
    m_slide.start();
}

void OnboardingStepDots::layOut()
{
    double x = 0;
    for (QAbstractButton* button : m_dots) {
        auto* dot = static_cast<StepDot*>(button);
        // Rounded outwards so that a fractional capsule is not cut: x 20.5 with width 12.5 covers
        // 20 to 33.
        dot->setGeometry(QRectF(x, 0, dot->capsuleWidth(), dotSide).toAlignedRect());
        dot->update();
        x += dot->capsuleWidth() + spacing;
    }
}

}
