/*
 * Builds the recipe that leaves a shot unadorned, setting the backdrop, shadow and window chrome
 * off explicitly and leaving marks, crop and device at their empty defaults.
 */
#include "render/OutputRecipe.h"

namespace pixoranda {

OutputRecipe OutputRecipe::plain()
{
    OutputRecipe recipe;
    FrameStyle& style = recipe.style;
    style.backgroundOn = false;
    style.kind = FrameStyle::Kind::gradient;
    style.colorIndex = style.gradientIndex = style.imageIndex = 0;
    style.customColor = RGB::white();
    style.customGradient = { RGB::fromHexValue(0x89F7FE), RGB::fromHexValue(0x66A6FF) };
    style.customImagePath.reset();
    style.padding = FrameStyle::Padding::medium;
    style.shadowOn = false;
    style.shadowAmount = 60;
    style.autoBalance = false;
    style.windowChrome = WindowChrome::Mode::off;
    style.shotSize.reset();
    // Repeats the struct's default, as the next two lines do; keep both places in step.
    recipe.transparentCorners = true;
    recipe.mockup = Mockup3D {};
    recipe.windowRadius = WindowChrome::windowCornerRadius;
    return recipe;
}

}
