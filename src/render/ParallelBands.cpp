#include "render/ParallelBands.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace pixoranda {

namespace {

constexpr int rowsPerBand = 48;

int coreCount() { return int(std::max(1u, std::thread::hardware_concurrency())); }

}

void forEachChunk(int count, int minimumPerChunk, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    const int chunks = std::clamp(count / std::max(1, minimumPerChunk), 1, coreCount());
    const auto range = [&](int chunk) {
        body(int(qint64(count) * chunk / chunks), int(qint64(count) * (chunk + 1) / chunks));
    };
    if (chunks == 1) {
        range(0);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(std::size_t(chunks - 1));
    int next = 1;
    try {
        for (; next < chunks; ++next)
            workers.emplace_back(range, next);
    } catch (const std::system_error&) {
        // No more threads to be had: this one takes the chunks that found none.
        for (int rest = next; rest < chunks; ++rest)
            range(rest);
    }
    range(0);
}

void forEachBand(QImage& image, int top, int bottom, const std::function<void(QImage&, int)>& work)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, image.height());
    if (image.isNull() || bottom <= top)
        return;
    uchar* const bits = image.bits(); // detaches once, here, not in every band
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const QImage::Format format = image.format();
    forEachChunk(bottom - top, rowsPerBand, [&](int begin, int end) {
        const int bandTop = top + begin;
        QImage band(bits + stride * bandTop, width, end - begin, stride, format);
        work(band, bandTop);
    });
}

void beginBandPainter(QPainter& painter, QImage& band, int bandTop)
{
    painter.begin(&band);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(0, -bandTop);
}

void paintInBands(QImage& image, int top, int bottom, const std::function<void(QPainter&)>& paint)
{
    forEachBand(image, top, bottom, [&](QImage& band, int bandTop) {
        QPainter painter;
        beginBandPainter(painter, band, bandTop);
        paint(painter);
    });
}

}
