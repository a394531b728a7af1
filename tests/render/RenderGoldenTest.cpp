#include "render/AnnotationRenderer.h"
#include "support/GoldenImage.h"
#include "support/RichRecipe.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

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

}

TEST(RenderGolden, RichRecipe) { test::compareWithGolden(finishedImage(false), QStringLiteral("render-rich.png")); }

TEST(RenderGolden, RichRecipeTilted) { test::compareWithGolden(finishedImage(true), QStringLiteral("render-rich-tilted.png")); }
