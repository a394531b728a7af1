// Image layers: pictures placed on the shot or the canvas, their look, their own device frame,
// replacing their picture and their order among each other.
#include "editor/EditorModel.h"

#include "editor/LayerPictureLoader.h"
#include "model/DeviceFrameNotices.h"
#include "platform/DesktopDialogs.h"
#include "render/ImageLayerStore.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <utility>

namespace pixoranda {

namespace {

constexpr double naturalScale = 0.5;    // a picture is placed at half its pixel size, in points
constexpr double largestShare = 0.4;    // of its space's width and height

Size pixelSize(const QImage& picture) { return { double(picture.width()), double(picture.height()) }; }

// Radius 0–200 points and opacity 0.1–1, whichever field was edited.
ImageLayerStyle normalized(ImageLayerStyle style)
{
    if (style.cornerRadius <= 0)
        style.cornerRadius = 0;
    else if (style.cornerRadius > 200)
        style.cornerRadius = 200;
    if (style.opacity <= 0.1)
        style.opacity = 0.1;
    else if (style.opacity > 1)
        style.opacity = 1;
    return style;
}

// The size the layer's picture is drawn at: inside its device frame when it has one.
Size framedSize(const ImageLayerStyle& style, const QImage& picture)
{
    if (!style.device)
        return pixelSize(picture);
    return forImageLayer(*style.device, style.statusBarMode(), picture).layout(pixelSize(picture)).canvas;
}

// The layer's frame at the same width, left edge and vertical centre with the framed picture's
// shape; none when a size to divide by is not positive.
std::optional<Rect> refittedFrame(const Rect& frame, Size framed, Size space)
{
    if (!(space.width > 0) || !(space.height > 0) || !(framed.width > 0))
        return std::nullopt;
    const double height = space.width * frame.width() * framed.height / framed.width / space.height;
    return Rect(frame.minX(), frame.midY() - height / 2, frame.width(), height);
}

MarkSpace spaceOf(const Annotation& mark) { return mark.isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot; }

}

int EditorModel::imageMarkCount() const
{
    return int(std::ranges::count(m_annotations, AnnotationKind::image, &Annotation::kind));
}

std::optional<Annotation> EditorModel::selectedImageLayer() const
{
    std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || selected->kind != AnnotationKind::image)
        return std::nullopt;
    return selected;
}

std::optional<QImage> EditorModel::layerPicture(const Annotation& layer) const
{
    if (!layer.imageID)
        return std::nullopt;
    return m_platform.imageLayers.image(*layer.imageID);
}

bool EditorModel::admitsImageLayer()
{
    if (imageMarkCount() < imageLayerLimit)
        return true;
    m_platform.dialogs.beep();
    return false;
}

std::optional<Annotation> EditorModel::addImageLayer(const QImage& picture, std::optional<Point> point,
    std::optional<MarkSpace> space)
{
    if (picture.width() < 1 || picture.height() < 1) {
        m_platform.dialogs.beep();
        return std::nullopt;
    }
    if (!admitsImageLayer())
        return std::nullopt;
    commitTextDraft(false);
    const MarkSpace target = space.value_or(m_style.backgroundOn ? MarkSpace::canvas : MarkSpace::shot);
    const Size size = spaceSize(target);
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;

    const Size natural { picture.width() * naturalScale, picture.height() * naturalScale };
    const double s
        = std::min({ 1.0, largestShare * size.width / natural.width, largestShare * size.height / natural.height });
    const Size unit { s * natural.width / size.width, s * natural.height / size.height };
    const Point centre = point.value_or(Point { 0.5, 0.5 });

    Annotation layer = Annotation::make(
        AnnotationKind::image, Rect(centre.x - unit.width / 2, centre.y - unit.height / 2, unit.width, unit.height), m_color);
    // Written on a worker: a large pasted picture would otherwise hold the window while it is encoded.
    layer.imageID = m_platform.imageLayers.storeWritingLater(picture);
    layer.imageStyle = ImageLayerStyle {};
    if (target == MarkSpace::canvas)
        layer.onCanvas = true;

    std::vector<Annotation> marks = m_annotations;
    marks.push_back(layer);
    commitAnnotations(std::move(marks));
    setSelectedID(layer.id);
    return layer;
}

void EditorModel::loadPicturesForLayers(std::vector<LayerPictureSource> sources, LayerPictureRun run, QObject* requester)
{
    // Checked before each picture is read, when it arrives, and when it lands, which may be after
    // a drag or a draft.
    const auto asked = [requester, alive = QPointer<QObject>(requester)] { return !requester || alive; };
    run.wanted = [asked, wanted = std::move(run.wanted)] { return asked() && (!wanted || wanted()); };
    run.deliver = [asked, deliver = std::move(run.deliver)](QImage picture, std::size_t index) {
        if (asked())
            deliver(std::move(picture), index);
    };
    // The next picture is read only once this one has landed: the layer it makes counts against
    // the limit, and a run held by a long drag holds one decoded picture, not all of them.
    run.handOver = [this](std::function<void()> next) { whenNothingInHand(std::move(next)); };
    if (run.finished) {
        // A run that stops before its first picture, as one with no room does, ends while the
        // hand is still full: it too waits, so that its beep and its word come after the gesture.
        run.finished = [this, asked, finished = std::move(run.finished)](bool stopped) {
            whenNothingInHand([asked, finished, stopped] {
                if (asked())
                    finished(stopped);
            });
        };
    }
    run.load = layerPictureLoader;
    pixoranda::loadLayerPictures(std::move(sources), this, std::move(run));
}

void EditorModel::addImageLayers(const QStringList& files, std::optional<Point> point, std::optional<MarkSpace> space,
    std::function<void(bool added, bool stopped)> finished)
{
    std::vector<LayerPictureSource> sources;
    for (const QString& file : files)
        sources.push_back({ file, {} });
    auto added = std::make_shared<bool>(false);
    loadPicturesForLayers(std::move(sources),
        { .wanted = [this] { return admitsImageLayer(); },
            .deliver =
                [this, point, space, added](QImage picture, std::size_t i) {
                    // A file that does not load still uses up its step.
                    std::optional<Point> at;
                    if (point)
                        at = Point { point->x + imagePlacementStep * double(i), point->y + imagePlacementStep * double(i) };
                    *added = addImageLayer(picture, at, space).has_value() || *added;
                },
            .finished =
                [added, finished = std::move(finished)](bool stopped) {
                    if (finished)
                        finished(*added, stopped);
                } });
}

void EditorModel::editSelectedLayerStyle(const std::function<void(ImageLayerStyle&)>& change)
{
    const std::optional<Annotation> layer = selectedImageLayer();
    if (!layer)
        return;
    ImageLayerStyle style = layer->imageStyle.value_or(ImageLayerStyle {});
    change(style);
    style = normalized(style);
    if (layer->imageStyle == style)
        return;
    Annotation restyled = *layer;
    restyled.imageStyle = style;
    recordStyleEdit(replacing(restyled), restyled.id);
}

void EditorModel::setLayerCornerRadius(double radius)
{
    editSelectedLayerStyle([radius](ImageLayerStyle& style) { style.cornerRadius = radius; });
}

void EditorModel::setLayerOpacity(double opacity)
{
    editSelectedLayerStyle([opacity](ImageLayerStyle& style) { style.opacity = opacity; });
}

void EditorModel::setLayerShadow(bool on)
{
    editSelectedLayerStyle([on](ImageLayerStyle& style) { style.shadow = on; });
}

void EditorModel::setLayerBorder(bool on)
{
    editSelectedLayerStyle([on](ImageLayerStyle& style) { style.border = on; });
}

void EditorModel::setLayerDevice(std::optional<DeviceFrame::Kind> kind)
{
    const std::optional<Annotation> layer = selectedImageLayer();
    if (!layer)
        return;
    const std::optional<QImage> picture = layerPicture(*layer);
    if (!picture)
        return;
    if (kind && !DeviceFrame::fits(*kind, pixelSize(*picture))) {
        showNotice(QString::fromUtf8(deviceMismatchSentence(*kind)));
        return;
    }
    ImageLayerStyle style = layer->imageStyle.value_or(ImageLayerStyle {});
    if (style.device == kind)
        return;
    style.device = kind;
    applyLayerStyle(*layer, style, *picture);
}

void EditorModel::setLayerDeviceOn(bool on)
{
    const std::optional<Annotation> layer = selectedImageLayer();
    const std::optional<QImage> picture = layer ? layerPicture(*layer) : std::nullopt;
    if (!picture)
        return;
    if (!on) {
        setLayerDevice(std::nullopt);
        return;
    }
    const std::optional<DeviceFrame::Kind> suggested = DeviceFrame::suggestedKind(m_deviceKind, pixelSize(*picture));
    if (!suggested) {
        showNotice(noDeviceFitsNotice);
        return;
    }
    setLayerDevice(suggested);
}

void EditorModel::setLayerStatusBar(DeviceFrame::StatusBarMode mode)
{
    const std::optional<Annotation> layer = selectedImageLayer();
    const std::optional<QImage> picture = layer ? layerPicture(*layer) : std::nullopt;
    if (!picture)
        return;
    ImageLayerStyle style = layer->imageStyle.value_or(ImageLayerStyle {});
    if (style.statusBarMode() == mode)
        return;
    style.statusBar = mode;
    applyLayerStyle(*layer, style, *picture);
}

void EditorModel::applyLayerStyle(const Annotation& mark, const ImageLayerStyle& style, const QImage& picture)
{
    const std::optional<Rect> frame = refittedFrame(mark.frame, framedSize(style, picture), spaceSize(spaceOf(mark)));
    if (!frame)
        return;
    std::vector<Annotation> marks = m_annotations;
    for (Annotation& existing : marks)
        if (existing.id == mark.id) {
            existing.frame = *frame;
            existing.imageStyle = style;
        }
    commitAnnotations(std::move(marks));
}

void EditorModel::chooseReplacementImage()
{
    const QStringList chosen = m_platform.dialogs.chooseImageFiles(QString(), false);
    if (chosen.isEmpty())
        return;
    const std::optional<Annotation> layer = selectedImageLayer();
    if (!layer)
        return;
    // The picture is for the layer it was chosen for, whatever is selected when it has loaded.
    loadPicturesForLayers({ { chosen.front(), {} } },
        { .deliver = [this, id = layer->id](QImage picture, std::size_t) {
             const auto found = std::ranges::find(m_annotations, id, &Annotation::id);
             if (found == m_annotations.end() || found->kind != AnnotationKind::image)
                 return;
             const Annotation target = *found;
             replaceLayerImage(target, picture);
         } });
}

void EditorModel::replaceSelectedImage(const QImage& picture)
{
    if (const std::optional<Annotation> layer = selectedImageLayer())
        replaceLayerImage(*layer, picture);
}

void EditorModel::replaceLayerImage(const Annotation& layer, const QImage& picture)
{
    if (picture.width() < 1)
        return;
    ImageLayerStyle style = layer.imageStyle.value_or(ImageLayerStyle {});
    if (style.device && !DeviceFrame::fits(*style.device, pixelSize(picture)))
        style.device.reset();
    // Checked before the picture is stored, so a layer that cannot take it leaves nothing behind.
    const std::optional<Rect> frame = refittedFrame(layer.frame, framedSize(style, picture), spaceSize(spaceOf(layer)));
    if (!frame)
        return;
    Annotation replaced = layer;
    replaced.imageID = m_platform.imageLayers.storeWritingLater(picture);
    replaced.imageStyle = style;
    replaced.frame = *frame;
    commitAnnotations(replacing(replaced));
}

namespace {

// The indices of the image layers in list order, and the selected one's position among them.
struct LayerOrder {
    std::vector<std::size_t> layers;
    std::size_t position = 0;

    bool canMove(int delta) const
    {
        const auto target = std::ptrdiff_t(position) + delta;
        return target >= 0 && target < std::ptrdiff_t(layers.size());
    }
};

std::optional<LayerOrder> layerOrder(const std::vector<Annotation>& marks, const std::optional<QUuid>& selected)
{
    if (!selected)
        return std::nullopt;
    const auto found = std::ranges::find(marks, *selected, &Annotation::id);
    if (found == marks.end() || found->kind != AnnotationKind::image)
        return std::nullopt;
    LayerOrder order;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].kind != AnnotationKind::image)
            continue;
        if (marks[i].id == *selected)
            order.position = order.layers.size();
        order.layers.push_back(i);
    }
    return order;
}

}

void EditorModel::moveSelectedLayer(int delta)
{
    const std::optional<LayerOrder> order = layerOrder(m_annotations, m_selectedID);
    if (!order || !order->canMove(delta))
        return;
    std::vector<Annotation> marks = m_annotations;
    std::swap(marks[order->layers[order->position]], marks[order->layers[std::size_t(std::ptrdiff_t(order->position) + delta)]]);
    commitAnnotations(std::move(marks));
}

bool EditorModel::canMoveSelectedLayer(int delta) const
{
    const std::optional<LayerOrder> order = layerOrder(m_annotations, m_selectedID);
    return order && order->canMove(delta);
}

}
