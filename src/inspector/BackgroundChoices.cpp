/*
 * Reads and rewrites the three indexes a frame style carries side by side, one per kind, of which
 * `kind` says which one counts. The commands copy the model's style, alter the copy and hand it
 * back through `setStyle`. The custom colour setters store the colour first and then go through
 * `select`, which reads the style again and so builds on what was just stored. A picture takes its
 * own way, because its file has to load as a test before anything changes.
 */
#include "inspector/BackgroundChoices.h"

#include "editor/EditorModel.h"
#include "model/LoadImageFile.h"

#include <cmath>

namespace pixoranda::BackgroundChoices {

namespace {

// Enough to tell a picture from a file that is none, without decoding a large photo in full.
constexpr int pictureCheckPixelSize = 256;

// A picked colour as the style stores it: opaque, and white when it is no colour at all.
RGB opaqueColor(const Color& color)
{
    // One component that is NaN or infinite turns the whole colour white, and alpha is not read.
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue))
        return RGB::white();
    return { color.red, color.green, color.blue };
}

}

int currentIndex(const FrameStyle& style)
{
    switch (style.kind) {
    case FrameStyle::Kind::color:
        return style.colorIndex;
    case FrameStyle::Kind::gradient:
        return style.gradientIndex;
    case FrameStyle::Kind::image:
        return style.imageIndex;
    }
    return 0;
}

// Works on a copy and touches the current kind's index alone: colour, gradient and image at 2, 5
// and 1, with kind gradient and index 4, become 2, 4 and 1, so the other kinds keep their choice.
FrameStyle withCurrentIndex(FrameStyle style, int index)
{
    switch (style.kind) {
    case FrameStyle::Kind::color:
        style.colorIndex = index;
        break;
    case FrameStyle::Kind::gradient:
        style.gradientIndex = index;
        break;
    case FrameStyle::Kind::image:
        style.imageIndex = index;
        break;
    }
    return style;
}

FrameStyle swatchStyle(FrameStyle style, int index)
{
    style.colorIndex = index;
    style.gradientIndex = index;
    style.imageIndex = index;
    return style;
}

bool offersCustom(const FrameStyle& style) { return style.kind != FrameStyle::Kind::image || style.customImagePath.has_value(); }

std::vector<int> inlineIndexes(const FrameStyle& style, const Preferences& preferences)
{
    return FrameStyle::recentIndexes(style.kind, inlineLimit, offersCustom(style), preferences);
}

std::vector<int> allIndexes(const FrameStyle& style)
{
    std::vector<int> indexes;
    for (int i = 0; i < FrameStyle::presetCount(style.kind); ++i)
        indexes.push_back(i);
    if (offersCustom(style))
        indexes.push_back(FrameStyle::customIndex);
    return indexes;
}

std::pair<RGB, RGB> gradientEnds(const std::vector<RGB>& colors)
{
    // `front` and `back` need an entry. A list of one gives the same colour twice.
    if (colors.empty())
        return { RGB::white(), RGB {} };
    return { colors.front(), colors.back() };
}

void select(EditorModel& model, int index)
{
    FrameStyle::rememberRecent(model.style().kind, index, model.preferences());
    FrameStyle style = withCurrentIndex(model.style(), index);
    style.backgroundOn = true;
    model.setStyle(std::move(style));
}

void setCustomColor(EditorModel& model, const Color& color)
{
    FrameStyle style = model.style();
    style.customColor = opaqueColor(color);
    model.setStyle(std::move(style));
    select(model, FrameStyle::customIndex);
}

void setCustomGradientColor(EditorModel& model, int end, const Color& color)
{
    FrameStyle style = model.style();
    // Copies, so the list can be rewritten from them: A, B, C with end 1 set to D becomes A, D,
    // and the middle colour goes.
    auto [from, to] = gradientEnds(style.customGradient);
    (end == 0 ? from : to) = opaqueColor(color);
    style.customGradient = { from, to };
    model.setStyle(std::move(style));
    select(model, FrameStyle::customIndex);
}

bool choosePicture(EditorModel& model, const QString& path)
{
    if (path.isEmpty() || !loadImageFile(path, pictureCheckPixelSize))
        return false;
    // Remembered first, so the grids that the style change refreshes already lead with it.
    FrameStyle::rememberRecent(FrameStyle::Kind::image, FrameStyle::customIndex, model.preferences());
    // Index and path go into one assignment, so no refresh in between sees the custom picture
    // selected without its new path.
    FrameStyle style = model.style();
    style.backgroundOn = true;
    style.imageIndex = FrameStyle::customIndex;
    style.customImagePath = path;
    model.setStyle(std::move(style));
    return true;
}

QString hiddenMarksNote(int count)
{
    const bool one = count == 1;
    return QString::number(count) + QStringLiteral(" mark") + (one ? QString() : QStringLiteral("s")) + QStringLiteral(" on the background ")
        + (one ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" hidden while it's off.");
}

}
