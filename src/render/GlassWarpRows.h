#pragma once
// Splits a lens's rows across cores, and blends pixels in the lens's inner loops. A drag frame has a budget of about two milliseconds, so the
// bands run on Qt's shared thread pool (no thread is started per frame), and the calling thread
// takes bands too: when every pool thread is busy, as when several painters run at once, it simply
// does all of them itself, so waiting can never deadlock.
#include <cstdint>
#include <functional>

namespace pixoranda::AnnotationRenderer::detail {

// Calls body(begin, end) over bands of [0, rows) and returns when all are done. `pixelsPerRow`
// decides how many bands are worth it.
void forEachRowBand(int rows, long long pixelsPerRow, const std::function<void(int, int)>& body);

// a + (b − a)·f/256 on the four bytes of a pixel at once, two at a time in 16-bit lanes; the bytes
// are treated alike, so their order does not matter. f is 0…256.
inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t g = 256 - f;
    const uint32_t rb = ((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f + 0x00800080u) >> 8;
    const uint32_t ag = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f + 0x00800080u) >> 8;
    return (rb & 0x00ff00ffu) | ((ag << 8) & 0xff00ff00u);
}

}
