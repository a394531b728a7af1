#include "support/EditorFixture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

namespace pixoranda::test {

Capture makeCapture(const CaptureSpec& spec)
{
    QImage image(spec.pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool band = y > image.height() / 3 && y < image.height() / 2;
            row[x] = qRgb(40 + 180 * x / std::max(1, image.width()), band ? 60 : 200, 90 + 120 * y / std::max(1, image.height()));
        }
    }
    Capture capture;
    capture.image = image;
    capture.rect = Rect(100, 50, spec.pixels.width() / spec.density, spec.pixels.height() / spec.density);
    capture.kind = spec.kind;
    capture.windowRelation = spec.relation;
    capture.windowFrame = spec.windowFrame;
    capture.windowCornerRadius = spec.windowCornerRadius;
    capture.screenSize = spec.screenSize;
    return capture;
}

EditorFixture::EditorFixture()
    : m_preferences(std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Pixoranda.conf"))))
    , m_imageLayers(std::make_unique<ImageLayerStore>(m_folder.filePath(QStringLiteral("Images"))))
{
}

std::unique_ptr<EditorModel> EditorFixture::makeModel(const CaptureSpec& spec, std::optional<FrameStyle> style)
{
    return makeModel(makeCapture(spec), std::move(style));
}

std::unique_ptr<EditorModel> EditorFixture::makeModel(Capture capture, std::optional<FrameStyle> style)
{
    return std::make_unique<EditorModel>(std::move(capture), std::move(style), platform());
}

Annotation box(Rect frame, AnnotationColor color) { return Annotation::make(AnnotationKind::box, frame, color); }

Annotation step(Point centre)
{
    Annotation mark = Annotation::make(AnnotationKind::step, Rect(centre, Size {}), AnnotationColor::red);
    mark.number = 99;
    return mark;
}

Annotation onCanvas(Annotation mark)
{
    mark.onCanvas = true;
    return mark;
}

void settle()
{
    QTest::qWait(5);
    QCoreApplication::processEvents();
}

}
