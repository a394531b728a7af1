#include "history/ScreenshotHistoryController.h"
#include "platform/HotKeys.h"
#include "support/LibraryFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

TEST(ScreenshotHistoryController, CapturesGoToTheLibraryWithTheirNameAndDensity)
{
    LibraryFixture fixture(QStringLiteral("controller"));
    HotKeys hotKeys;
    ScreenshotHistoryController controller(hotKeys, fixture.open());
    Capture capture;
    capture.image = QImage(1600, 900, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(10, 20, 30));
    capture.rect = { 100, 50, 800, 450 };
    capture.kind = Capture::Kind::area;
    controller.recordCapture(capture);
    LibraryFixture::settle(controller.library());

    ASSERT_EQ(controller.library().items().size(), 1u);
    const ScreenshotItem item = controller.library().items()[0];
    EXPECT_EQ(item.originalName, QStringLiteral("Pixoranda area capture"));
    EXPECT_EQ(item.source, ScreenshotItem::Source::pixoranda);
    EXPECT_EQ(item.pixelWidth, 1600);
    QByteArray png = *controller.library().pngData(item);
    QBuffer buffer(&png);
    const QImage read = QImageReader(&buffer, "png").read();
    EXPECT_NEAR(read.dotsPerMeterX() * 0.0254, 144, 0.5) << "two pixels per point";
}
