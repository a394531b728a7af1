#include "render/AnnotationRenderer.h"
#include "support/RichRecipe.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace pixoranda;

// The shared rich recipe rendered on the 5K shot reduced to a 1000-pixel long side, compared with
// the committed pictures: a change that moves pixels anywhere in the pipeline or the mark painter
// shows here. After an intended change, regenerate them with PIXORANDA_UPDATE_GOLDEN=1 and look
// at them before committing.
namespace {

QImage finishedImage(bool tilted)
{
    const AnnotationRenderer::Downscaled small = AnnotationRenderer::downscale(test::richShot(), 1000, test::richScale);
    const OutputRecipe recipe = test::richRecipe(tilted);
    const QImage output = AnnotationRenderer::render(small.image, recipe, small.scale);
    return AnnotationRenderer::overlayCanvasMarks(output, recipe.canvasMarks, small.scale);
}

// Pixels whose channels differ by more than `tolerance`.
int differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({ std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x])) });
            count += d > tolerance ? 1 : 0;
        }
    }
    return count;
}

void compareWithGolden(const QImage& rendered, const QString& name)
{
    const QString path = test::fixturePath(name);
    if (qEnvironmentVariableIsSet("PIXORANDA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(rendered.save(path));
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(golden.isNull()) << path.toStdString();
    ASSERT_EQ(rendered.size(), golden.size());
    // Antialiased text and edges may move by a level or two between library versions.
    EXPECT_LE(differingPixels(rendered, golden, 3), rendered.width() * rendered.height() / 1000)
        << "rendered differs from " << path.toStdString();
}

}

TEST(RenderGolden, RichRecipe) { compareWithGolden(finishedImage(false), QStringLiteral("render-rich.png")); }

TEST(RenderGolden, RichRecipeTilted) { compareWithGolden(finishedImage(true), QStringLiteral("render-rich-tilted.png")); }
