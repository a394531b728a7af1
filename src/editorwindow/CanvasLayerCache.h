#pragma once
// The bitmaps the canvas paints from, each made at the device pixel ratio and at the size it is
// shown, and made again only when what it shows changes: a paint is then a few 1:1 blits plus the
// vector aids. Counters of rebuilds let tests and benchmarks see that hover, pan or a drag step
// rebuild nothing they need not.
#include "editorwindow/CanvasPlacement.h"
#include "model/DeviceFrame.h"
#include "model/FrameStyle.h"
#include "model/WindowChrome.h"
#include "render/ParallelBands.h"
#include "render/ShotShadow.h"

#include <QImage>
#include <QRegion>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace pixoranda {

class CanvasLayerCache final {
public:
    struct Rebuilds {
        int backdrop = 0;        // the 800-pixel backdrop picture
        int backdropDisplay = 0; // its copy at the canvas's display size
        int canvasShadow = 0;
        int shotShadow = 0;
        int device = 0;
        int chrome = 0;
        int shot = 0;            // the shot scaled to display size and masked
        int shotPatches = 0;     // parts of it made again where the picture changed
        int canvasLayers = 0;    // each canvas layer scaled to the canvas
        int tilt = 0;            // the tilted group warped
    };

    // A bitmap placed in the view: its top-left corner in view points; the image carries the
    // ratio. While the geometry settles a bitmap made for the last one is shown stretched to `size`.
    struct Placed {
        QImage image;
        QPointF origin;
        std::optional<QSizeF> size {}; // when it is shown stretched
        bool isNull() const { return image.isNull(); }
        void draw(QPainter& painter) const;
    };

    // The backdrop's inputs and the rule by which two are the same picture: only what the picture
    // shows counts, and aspects closer than 0.01 draw alike.
    struct BackdropKey {
        FrameStyle style;
        double aspect = 1;
        friend bool operator==(const BackdropKey& a, const BackdropKey& b);
    };

    const Rebuilds& rebuilds() const { return m_rebuilds; }

    // While zoom or size change continuously, bitmaps made for the last geometry are stretched to
    // the new one instead of being made again; the exact ones are made once it settles.
    void setSettling(bool settling)
    {
        m_justSettled = m_justSettled || (m_settling && !settling);
        m_settling = settling;
    }
    bool isSettling() const { return m_settling; }
    // The first shot bitmap of a large picture is made quickly (resampled, not area-averaged),
    // so the window shows at once, as is the first one of a new geometry (resampled from the
    // bitmap of the last); this drops it so the next paint makes the exact one.
    bool hasProvisionalShot() const { return m_shotProvisional; }
    void dropProvisionalShot();

    // The backdrop stretched over the canvas rectangle and rounded; null when it cannot be made.
    const Placed& backdrop(const FrameStyle& style, const CanvasPlacement& placement, double ratio);
    // Whether the last backdrop made hides all that lies under it, away from its rounded edge.
    bool backdropIsOpaque() const { return m_backdropOpaque; }
    // The canvas's own fixed shadow, drawn in view points.
    void drawCanvasShadow(QPainter& painter, const CanvasPlacement& placement, double ratio);
    // The shadow under the white card or the device body.
    void drawShotShadow(QPainter& painter, const FrameStyle& style, const CanvasPlacement& placement,
        const std::optional<DeviceFrame>& device, Size deviceShotSize, double ratio);
    // Starts making the look of a device not shown a moment ago (its layers and the shadow its body
    // casts) on another thread, so that what the paint makes meanwhile, the shot bitmap above all,
    // overlaps it; the device accessors below take it up, waiting for it if need be.
    void prepareDevice(const DeviceFrame& device, Size shotSize, const FrameStyle& style, const CanvasPlacement& placement,
        double ratio);
    // The device's body (with its top parts) and its parts over the screen, at `shotRect`.
    const Placed& deviceBody(const DeviceFrame& device, Size shotSize, const CanvasPlacement& placement, double ratio);
    const Placed& deviceTop(const DeviceFrame& device, Size shotSize, const CanvasPlacement& placement, double ratio);
    // What of a picture changed from the picture of one key to that of another (its pixels), when
    // known.
    using PictureChanges = std::function<std::optional<QRegion>(qint64 from, qint64 to)>;
    // The shot picture with its drawn title bar and outline, cut to the shot's outline and to
    // `area` (view points; the view grown by a margin), scaled from `picture` once. A new picture
    // of which `changes` knows what changed since the last one makes only those parts again.
    const Placed& shot(const QImage& picture, const PictureChanges& changes, const std::optional<WindowChrome>& chrome,
        double chromeWidth, const CanvasPlacement& placement, const QRectF& area, double ratio);
    // Where the `changed` pixels of a picture of that size show in the view (points), with the
    // margin the shot bitmap makes again around them.
    static QRegion shownArea(QSize picture, const QRegion& changed, const CanvasPlacement& placement);
    // How canvas layers are shown: stretched over the canvas rectangle (view points) at the ratio
    // and cut to its rounded corners. A value, so a layer can be shown so on any thread.
    struct CanvasLayerLook {
        QRectF canvas;
        double cornerRadius = 0;
        double ratio = 1;

        static CanvasLayerLook of(const CanvasPlacement& placement, double ratio);
        // The layer's bitmap as `canvasLayer` shows it with this look.
        QImage shown(const QImage& layer) const;
        friend bool operator==(const CanvasLayerLook&, const CanvasLayerLook&) = default;
    };
    // A canvas layer stretched over the canvas rectangle and rounded. `shownBefore`, when given, is
    // the layer already shown with the look of this placement and ratio (made elsewhere, before the
    // paint), taken instead of making it here.
    const Placed& canvasLayer(int index, const std::optional<QImage>& layer, const CanvasPlacement& placement, double ratio,
        const std::optional<QImage>& shownBefore = std::nullopt);
    // The group of shot layers (card, shot, device, ring) warped through the tilt: `paintGroup`
    // draws it in view points into a transparent view-sized bitmap, only when `stale` or nothing
    // is kept.
    const Placed& tilted(bool stale, const CanvasPlacement& placement, QSize view, double ratio,
        const std::function<void(QPainter&)>& paintGroup);
    // Forgets the tilted group, so the next paint warps it again.
    void dropTilted() { m_tilt = {}; }

    // What the shot bitmap is made from, besides the placement and the ratio.
    struct ShotSource {
        QImage picture;
        std::optional<WindowChrome> chrome;
        double chromeWidth = 0;
        QRectF area;
    };
    // Starts making on pool threads what a paint at this placement and ratio would make anew: the
    // backdrop, the canvas's shadow, the card's shadow (unless a device frame casts it) and the
    // first shot bitmap. A window is laid out some milliseconds before its first paint, which then
    // finds them made. The accessors take only what was made for exactly their inputs (waiting for
    // it if need be) and count it as made when they take it; what was made for other inputs is
    // dropped where they would make their own.
    void prepare(const FrameStyle& style, const CanvasPlacement& placement, bool device, const ShotSource& source, double ratio);

private:
    // A bitmap being made on a pool thread from `inputs`.
    template <typename Inputs, typename Made> struct Prepared {
        Inputs inputs;
        std::shared_ptr<PoolJob<Made>> job;

        Prepared(Inputs made, std::shared_ptr<PoolJob<Made>> making)
            : inputs(std::move(made))
            , job(std::move(making))
        {
        }
        Prepared(Prepared&&) = default;
        Prepared& operator=(Prepared&&) = delete;
        // What is dropped before a thread began it is never made; what a thread made is let go on
        // the pool, a large bitmap's pages taking milliseconds to give back.
        ~Prepared()
        {
            if (job && job->abandon())
                QThreadPool::globalInstance()->start([made = std::move(job)] {});
        }
    };
    // What was prepared, when it was for `inputs` (waited for if need be); what was prepared for
    // others is dropped either way.
    template <typename Inputs, typename Made>
    static std::optional<Made> takePrepared(std::optional<Prepared<Inputs, Made>>& prepared, const Inputs& inputs);

    // The shot's device pixels `part` (of the view) with the title bar `bar`, cut to `mask`;
    // `provisional` resamples a shrinking picture instead of averaging it.
    static QImage shotPart(const QImage& picture, const std::optional<WindowChrome>& chrome, const std::optional<QImage>& bar,
        const CanvasPlacement& placement, const QPainterPath& mask, const QRect& part, double ratio, bool provisional);
    // The device pixels of the shot bitmap that show the picture's `changed` pixels.
    static QRegion shownPixels(const QImage& picture, const QRegion& changed, const CanvasPlacement& placement, double ratio);

    // The bitmap made for `built` shown over `now`, when settling allows it.
    static Placed stretchedTo(const Placed& placed, const QRectF& built, const QRectF& now);

    Rebuilds m_rebuilds;
    bool m_settling = false;

    std::optional<BackdropKey> m_backdropKey;
    std::optional<QImage> m_backdropPicture;
    bool m_backdropOpaque = false;
    struct DisplayKey {
        qint64 picture = 0;
        QSize pixels;
        double radius = 0;
        double ratio = 0;
        friend bool operator==(const DisplayKey&, const DisplayKey&) = default;
    };
    std::optional<DisplayKey> m_backdropDisplayKey;
    Placed m_backdrop;
    QRectF m_backdropBuiltFor;
    // A backdrop prepared: its picture, and that picture as `backdrop` shows it.
    struct BackdropInputs {
        FrameStyle style;
        double aspect = 1; // exactly, where the key allows a little
        Rect canvas;
        double radius = 0;
        double ratio = 0;
        friend bool operator==(const BackdropInputs& a, const BackdropInputs& b)
        {
            return BackdropKey { a.style, a.aspect } == BackdropKey { b.style, b.aspect } && a.aspect == b.aspect
                && a.canvas == b.canvas && a.radius == b.radius && a.ratio == b.ratio;
        }
    };
    struct MadeBackdrop {
        std::optional<QImage> picture;
        bool opaque = false;
        Placed shown {};
    };
    std::optional<Prepared<BackdropInputs, MadeBackdrop>> m_preparedBackdrop;
    static BackdropKey backdropKeyOf(const FrameStyle& style, const CanvasPlacement& placement);
    Placed m_shown; // what the last accessor returned when it was stretched

    struct ShadowKey {
        QSizeF size;
        double radius = 0;
        Shadow shadow;
        qint64 shape = 0;
        friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
    };
    std::optional<ShadowKey> m_canvasShadowKey;
    TintedShadow m_canvasShadow;
    std::optional<ShadowKey> m_shotShadowKey;
    TintedShadow m_shotShadow;
    std::optional<Prepared<ShadowKey, TintedShadow>> m_preparedCanvasShadow, m_preparedCardShadow;
    // The canvas's shadow and its key at that placement and ratio.
    static std::pair<Shadow, ShadowKey> canvasShadowOf(const CanvasPlacement& placement, double ratio);
    // The key of `shadow` cast by `caster` (view points) of `shape` (a device body's bitmap; 0 for the card).
    static ShadowKey shotShadowKeyOf(const CanvasPlacement& placement, const Shadow& shadow, const Rect& caster, qint64 shape, double ratio);
    // Whether, while the geometry settles, the shadow kept is stretched over the canvas (for one of
    // `shadow`) or over the shot's caster (when `sameCaster` casts it) instead of being made again.
    bool stretchesCanvasShadow(const Shadow& shadow) const;
    bool stretchesShotShadow(bool sameCaster) const;
    QSizeF m_shotShadowCaster; // view points
    std::optional<std::pair<DeviceFrame, Size>> m_shotShadowDevice; // the device and shot size casting it

    // A device's two layers as the view shows them, drawn at its device pixels, and the shadow the
    // body casts.
    struct DeviceKey {
        DeviceFrame device;
        Size shot;
        QSize pixels;
        double ratio = 0;
        friend bool operator==(const DeviceKey&, const DeviceKey&) = default;
    };
    struct DeviceLook {
        DeviceKey key;
        Placed body, top;
        QPoint topOffset; // of the top layer in the body's pixels
        QRectF builtFor; // view points
        std::optional<ShadowKey> shadowKey;
        TintedShadow shadow;
    };
    // A look's parts made on other threads: its layers, and the shadow cast by the device's
    // silhouette, which needs no drawn body and so is made beside them.
    struct MadeLayers {
        QImage body, top;
        QPoint topOffset;
    };
    struct PendingLook {
        DeviceKey key;
        std::optional<ShadowKey> shadowKey; // with no shape yet: the body is still being drawn
        std::shared_ptr<PoolJob<MadeLayers>> layers;
        std::shared_ptr<PoolJob<TintedShadow>> shadow;
    };
    std::optional<PendingLook> m_pendingLook;
    // The key of the look shown for that device now, and whether one must be made for it.
    DeviceKey deviceKeyOf(const DeviceFrame& device, Size shotSize, const CanvasPlacement& placement, double ratio) const;
    bool needsLook(const DeviceKey& key) const;
    // Waits for the look being made and keeps it with the others.
    void takePendingLook();
    void keepLook(DeviceLook look);
    // The look for the device as shown now, made when missing; while the geometry settles, the
    // last one made for another size of the same device, with `exact` false.
    DeviceLook* deviceLook(const DeviceFrame& device, Size shotSize, const CanvasPlacement& placement, double ratio, bool& exact);
    // One layer of that look, or of the last one stretched into `stretched` while settling.
    const Placed& deviceLayer(const DeviceFrame& device, Size shotSize, const CanvasPlacement& placement, double ratio,
        Placed DeviceLook::*layer, Placed& stretched);
    // The looks last shown, most recent first, one for each kind of device: going back to a device
    // shown a moment ago (trying the chips in turn) draws neither its body nor its shadow again.
    static constexpr std::size_t keptDeviceLooks = 3;
    std::deque<DeviceLook> m_deviceLooks;
    Placed m_bodyShown, m_topShown;

    struct ChromeKey {
        WindowChrome chrome;
        double width = 0;
        friend bool operator==(const ChromeKey&, const ChromeKey&) = default;
    };
    std::optional<ChromeKey> m_chromeKey;
    std::optional<QImage> m_bar;
    // The key of the title bar drawn for `chrome`, drawn now if it was not.
    std::optional<ChromeKey> updatedBar(const std::optional<WindowChrome>& chrome, double width);

    struct ShotKey {
        qint64 picture = 0;
        std::optional<ChromeKey> chrome;
        Rect fullImageRect;
        Rect imageRect;
        double barHeight = 0;
        QPainterPath mask;
        QRect pixels;
        double ratio = 0;
        friend bool operator==(const ShotKey&, const ShotKey&) = default;
    };
    std::optional<ShotKey> m_shotKey;
    Placed m_shot;
    QRectF m_shotBuiltFor; // the full image rectangle it was made for
    bool m_shotProvisional = false;
    bool m_shotMade = false; // only the very first is resampled from the picture
    bool m_shotWhole = false; // it shows the whole shot, none of it cut off by the view
    bool m_justSettled = false; // the geometry came to rest: what was stretched is made exact now
    // The exact shot bitmap made before the one shown, for a geometry shown a moment ago: a device
    // frame tried and put back shows its shot again without making it anew.
    struct KeptShot {
        ShotKey key;
        Placed shot;
        QRectF builtFor;
    };
    std::optional<KeptShot> m_previousShot;
    Placed m_shotShown;
    // The first shot bitmap prepared, and whether it was resampled.
    struct ShotInputs {
        ShotKey key;
        qint64 bar = 0;
        bool provisional = false;
        friend bool operator==(const ShotInputs&, const ShotInputs&) = default;
    };
    std::optional<Prepared<ShotInputs, QImage>> m_preparedShot;
    // The inputs of a shot bitmap of `key`, with the title bar drawn now when it shows one.
    ShotInputs shotInputsOf(ShotKey key, bool withBar, bool provisional) const;
    // The shot's key for a picture shown at that placement and ratio, cut to `area`.
    static ShotKey shotKeyOf(qint64 picture, const std::optional<ChromeKey>& chrome, const CanvasPlacement& placement,
        const QRectF& area, double ratio);
    // Whether the first bitmap of a picture is resampled rather than averaged.
    static bool firstIsProvisional(QSize picture, const CanvasPlacement& placement, double ratio);
    // The shot bitmap for a new geometry resampled from one made for another.
    static QImage resampledShot(const KeptShot& last, const CanvasPlacement& placement, const QPainterPath& mask,
        const QRect& pixels, double ratio);

    std::optional<DisplayKey> m_layerKeys[3];
    Placed m_layers[3];
    QRectF m_layersBuiltFor[3];
    Placed m_layersShown[3];

    Placed m_tilt;
};

}
