/*
 * Checks that layers prepared ahead of a paint are the very ones the paint would make itself, and
 * that layers prepared for other inputs are not shown. Each case runs two caches over the same
 * scene, one filled by painting alone and one given to prepare() first, then compares the painted
 * images pixel for pixel and the rebuild counters. The scene supplies placement, shot source and
 * ratio to both calls, so the inputs agree unless a case changes them on purpose.
 */
#include "editorwindow/CanvasLayerCache.h"

#include "model/QtConversions.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <tuple>

namespace pixoranda {
namespace {

// A picture with detail in every pixel, so that a bitmap scaled from it for another size or by
// another filter differs.
QImage detailedPicture(QSize size)
{
    // qRgb gives full alpha, so its values are valid premultiplied pixels as they stand.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 7 + y) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255);
    }
    return image;
}

FrameStyle shadowedStyle()
{
    FrameStyle style;
    style.kind = FrameStyle::Kind::gradient;
    style.gradientIndex = 2;
    style.shadowAmount = 60;
    return style;
}

// A shot of `picture` points (padded) in a view of `view` points.
CanvasPlacement placementOf(Size view, Size picture, bool chrome)
{
    CanvasPlacementInputs in;
    in.view = view;
    // A title bar sits above the picture, so it adds to the height of the canvas and of the shot
    // alike, and the padding stays 100 points on each side.
    const double bar = chrome ? WindowChrome::barHeight : 0;
    in.layout.canvas = { picture.width + 200, picture.height + bar + 200 };
    in.layout.shot = Rect(100, 100, picture.width, picture.height + bar);
    in.deviceShotSize = { picture.width, picture.height + bar };
    in.chrome = chrome;
    return CanvasPlacement::make(in);
}

struct Scene {
    QImage picture;
    std::optional<WindowChrome> chrome;
    Size points; // the picture's size in points
    Size view;
    double ratio = 1;

    CanvasPlacement placement() const { return placementOf(view, points, chrome.has_value()); }
    // The area is the view grown by 256 points on each side: a 900 × 700 view gives 1412 × 1212
    // points from (-256, -256).
    CanvasLayerCache::ShotSource source() const
    {
        return { picture, chrome, points.width, QRectF(0, 0, view.width, view.height).adjusted(-256, -256, 256, 256) };
    }
};

// What the canvas paints of the cached layers, in the order it paints them.
QImage paint(CanvasLayerCache& cache, const Scene& scene)
{
    const FrameStyle style = shadowedStyle();
    const CanvasPlacement p = scene.placement();
    const CanvasLayerCache::ShotSource source = scene.source();
    // Sized in pixels but painted in view points: a 900 × 700 view at ratio 2 makes 1800 × 1400
    // pixels.
    QImage image(QSize(int(scene.view.width * scene.ratio), int(scene.view.height * scene.ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scene.ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    const CanvasLayerCache::Placed& backdrop = cache.backdrop(style, p, scene.ratio);
    cache.drawCanvasShadow(painter, p, scene.ratio);
    backdrop.draw(painter);
    const CanvasLayerCache::Placed& shot = cache.shot(source.picture, {}, source.chrome, source.chromeWidth, p, source.area, scene.ratio);
    // The shadow belongs under the shot, so the shot is fetched before it but drawn after it, as
    // the backdrop is with the canvas shadow.
    cache.drawShotShadow(painter, style, p, std::nullopt, {}, scene.ratio);
    shot.draw(painter);
    return image;
}

auto counts(const CanvasLayerCache& cache)
{
    const CanvasLayerCache::Rebuilds& r = cache.rebuilds();
    // As one tuple, a single comparison covers these counters and whether the shot is still
    // provisional.
    return std::tuple(r.backdrop, r.backdropDisplay, r.canvasShadow, r.shotShadow, r.shot, r.chrome, cache.hasProvisionalShot());
}

const Scene small { detailedPicture({ 1600, 1000 }), std::nullopt, { 800, 500 }, { 900, 700 } };
const Scene large { detailedPicture({ 3840, 2160 }), std::nullopt, { 3840, 2160 }, { 1500, 1000 } }; // resampled at first
// The one scene with a title bar, and with two pixels per point in both picture and view.
const Scene titled { detailedPicture({ 1200, 800 }), WindowChrome { QStringLiteral("Notes"), true }, { 600, 400 }, { 900, 700 }, 2 };

TEST(CanvasLayerCache, LayersPreparedBeforeThePaintAreThoseItWouldMake)
{
    for (const Scene& scene : { small, large, titled }) {
        CanvasLayerCache inline_;
        const QImage made = paint(inline_, scene);
        CanvasLayerCache prepared;
        prepared.prepare(shadowedStyle(), scene.placement(), false, scene.source(), scene.ratio);
        EXPECT_TRUE(paint(prepared, scene) == made) << scene.picture.width();
        // A prepared layer counts as a rebuild just as if the paint had made it.
        EXPECT_EQ(counts(prepared), counts(inline_)) << scene.picture.width();
        // Taken once: the next paint makes nothing.
        const auto before = counts(prepared);
        EXPECT_TRUE(paint(prepared, scene) == made);
        EXPECT_EQ(counts(prepared), before);
    }
}

TEST(CanvasLayerCache, LayersPreparedForOtherInputsAreNotShown)
{
    Scene resized = large;
    resized.view = { 1400, 900 };
    Scene sharper = large;
    sharper.ratio = 2;
    Scene retaken = large;
    // Mirroring keeps the size, so only the content tells this picture from the first.
    retaken.picture = detailedPicture({ 3840, 2160 }).mirrored(true, false);
    struct Case {
        std::vector<Scene> prepared;
        Scene painted;
    };
    for (const auto& [prepared, painted] : std::initializer_list<Case> {
             { { large }, resized },
             { { large }, sharper },
             { { large }, retaken },
             { { resized, large }, large }, // prepared again for the size it came back to
         }) {
        CanvasLayerCache inline_;
        const QImage made = paint(inline_, painted);
        CanvasLayerCache cache;
        for (const Scene& scene : prepared)
            cache.prepare(shadowedStyle(), scene.placement(), false, scene.source(), scene.ratio);
        EXPECT_TRUE(paint(cache, painted) == made) << prepared.size() << " " << painted.ratio;
        // Layers prepared in vain leave no trace in the counters either.
        EXPECT_EQ(counts(cache), counts(inline_));
    }
}

}
}
