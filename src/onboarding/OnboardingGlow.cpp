#include "onboarding/OnboardingGlow.h"

#include "settings/BrandColors.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace pixoranda {

namespace {

void paintGlow(QPainter& painter, QPointF centre, double opacity, double radius, QSizeF size)
{
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, withOpacity(brandYellow(), opacity));
    glow.setColorAt(1, withOpacity(brandYellow(), 0));
    painter.fillRect(QRectF(QPointF(), size), glow);
}

}

void paintOnboardingGlow(QPainter& painter, const OnboardingGlowCentres& centres, double width)
{
    // Painted apart and masked as a whole, so the fade applies to paper and glows alike. The band
    // holds nothing but wide, soft gradients: painted at a quarter of its size and drawn smoothly
    // enlarged it looks the same, and a frame of a step change costs a sixteenth of the pixels.
    constexpr double scale = 0.25;
    QImage band(QSize(int(std::ceil(width * scale)), int(std::ceil(onboardingGlowBandHeight * scale))),
        QImage::Format_ARGB32_Premultiplied);
    band.fill(brandPaper());
    {
        QPainter bandPainter(&band);
        bandPainter.scale(scale, scale);
        const QSizeF size(width, onboardingGlowBandHeight);
        const auto at = [&](QPointF unit) { return QPointF(unit.x() * size.width(), unit.y() * size.height()); };
        paintGlow(bandPainter, at(centres.a), 0.34, 420, size);
        paintGlow(bandPainter, at(centres.b), 0.14, 330, size);
        QLinearGradient mask(0, 0, 0, onboardingGlowBandHeight);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(250.0 / 390.0, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        bandPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        bandPainter.fillRect(QRectF(QPointF(), size), mask);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, onboardingGlowBandHeight), band);
    painter.restore();
}

OnboardingGlowCentres interpolatedGlowCentres(const OnboardingGlowCentres& from, const OnboardingGlowCentres& to, double t)
{
    return { from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t };
}

}
