#include "onboarding/OnboardingGlow.h"

#include "settings/BrandColors.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace pixoranda {

namespace {

void paintGlow(QPainter& painter, QPointF centre, double opacity, double radius)
{
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, withOpacity(brandYellow(), opacity));
    glow.setColorAt(1, withOpacity(brandYellow(), 0));
    painter.fillRect(painter.window(), glow);
}

}

void paintOnboardingGlow(QPainter& painter, const OnboardingGlowCentres& centres, double width)
{
    // Painted apart and masked as a whole, so the fade applies to paper and glows alike.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QImage band(QSize(int(std::ceil(width * ratio)), int(std::ceil(onboardingGlowBandHeight * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(ratio);
    band.fill(brandPaper());
    {
        QPainter bandPainter(&band);
        bandPainter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size(width, onboardingGlowBandHeight);
        const auto at = [&](QPointF unit) { return QPointF(unit.x() * size.width(), unit.y() * size.height()); };
        paintGlow(bandPainter, at(centres.a), 0.34, 420);
        paintGlow(bandPainter, at(centres.b), 0.14, 330);
        QLinearGradient mask(0, 0, 0, onboardingGlowBandHeight);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(250.0 / 390.0, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        bandPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        bandPainter.fillRect(QRectF(QPointF(), size), mask);
    }
    painter.drawImage(QPointF(0, 0), band);
}

OnboardingGlowCentres interpolatedGlowCentres(const OnboardingGlowCentres& from, const OnboardingGlowCentres& to, double t)
{
    return { from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t };
}

}
