#pragma once
// Arithmetic on premultiplied ARGB32 pixels, two 8-bit channels per 32-bit lane pair, for the
// pipeline's own per-pixel loops (the tilt warp, the canvas-mark mask).
#include <cstdint>

namespace pixoranda::PremultipliedPixels {

// Every channel times a / 255, rounded.
inline std::uint32_t scaled(std::uint32_t pixel, std::uint32_t a)
{
    std::uint32_t rb = (pixel & 0x00FF00FFu) * a;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * a;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// a·(256 − f) + b·f per channel, f in 0...256.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// `source` composited over `destination`.
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination)
{
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    return source + scaled(destination, 255 - alpha);
}

}
