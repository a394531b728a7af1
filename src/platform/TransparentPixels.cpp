/*
 * Looks for a pixel below full alpha by scanning bands of rows in parallel, with one shared flag
 * that ends the search early.
 */
#include "platform/TransparentPixels.h"

#include "platform/ParallelFor.h"

namespace pixoranda {

bool hasTransparentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    const int height = argb.height();
    const int width = argb.width();
    std::atomic<bool> found = false;
    constexpr int rowsPerTask = 64;
    // Rounded up so that a short last band is scanned too: 130 rows give 3 tasks, the third
    // covering rows 128 and 129.
    parallelFor<NoState>((height + rowsPerTask - 1) / rowsPerTask, [&](NoState&, int task) {
        const int end = std::min(height, (task + 1) * rowsPerTask);
        for (int y = task * rowsPerTask; y < end && !found.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            // ANDing a row leaves alpha at 255 only if every pixel has 255.
            QRgb all = 0xff000000;
            for (int x = 0; x < width; ++x)
                all &= row[x];
            if (qAlpha(all) != 255)
                found = true;
        }
    });
    return found;
}

}
