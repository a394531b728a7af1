#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>

namespace pixoranda {

// What the settings window shows behind its controls: white with two soft yellow glows, and the
// floating sidebar's panel with its translucent fills, borders and shadow. Drawing the glows and
// the shadow costs tens of milliseconds, so the picture is made once per window size and device
// pixel ratio and then only copied.
class SettingsBackground final {
public:
    // The sidebar panel in a window of the given size.
    static QRectF sidebarRect(QSize windowSize);

    // The picture for a window of that size at that ratio; the last one is kept.
    const QImage& picture(QSize windowSize, double devicePixelRatio);

    // Made anew, without the cache (for tests and benchmarks of the drawing itself).
    static QImage render(QSize windowSize, double devicePixelRatio);

private:
    QImage m_picture;
    QSize m_size;
    double m_ratio = 0;
};

}
