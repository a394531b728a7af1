#pragma once
#include "onboarding/OnboardingStep.h"

#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace pixoranda {

class Loop;

// The onboarding window's picture area: the step's scene, and on a step change the old scene
// leaving and the new one entering, each fading with an 8-point shift and a 0.98 scale, on the
// window's spring. For screen readers it is one image named after the step; the scene inside is
// not read.
class OnboardingPicture final : public QWidget {
    Q_OBJECT
public:
    using MakeScene = std::function<Loop*(OnboardingStep step, QWidget* parent)>;

    OnboardingPicture(MakeScene makeScene, OnboardingStep step, const QString& label, QWidget* parent = nullptr);

    // A new scene for the step; the old one leaves with the transition unless `animated` is false.
    void setStep(OnboardingStep step, const QString& label, bool animated = true);
    OnboardingStep step() const { return m_step; }
    Loop* scene() const { return m_current; }
    bool isChanging() const { return m_leaving != nullptr; }
    // Draws both scenes as they stand at `progress` (0 the old one, 1 the new one) of a change:
    // the transition's frame, also for the benchmark.
    void paintChange(QPainter& painter, double progress);
    void setChangeProgress(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finishChange();

    MakeScene m_makeScene;
    OnboardingStep m_step;
    Loop* m_current = nullptr;
    Loop* m_leaving = nullptr;
    double m_progress = 1;
    QVariantAnimation m_change;
};

}
