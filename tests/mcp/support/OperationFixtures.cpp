/*
 * Prepares what a test of edit operations needs: a capture, the operations bound to it, a starting
 * state, and the results of a list written as JSON text. They are used in that order, and
 * applyText changes the state it is given, so later calls build on earlier ones.
 */
#include "OperationFixtures.h"

namespace pixoranda::testing {

std::shared_ptr<const Capture> captureWithElements(int pixelWidth, int pixelHeight, const std::vector<Rect>& frames)
{
    auto capture = std::make_shared<Capture>();
    capture->image = QImage(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    capture->image.fill(QColor(235, 235, 240));
    // Dividing by 2.0 keeps the half point of an odd size: 101 pixels are 50.5 points.
    capture->rect = Rect(0, 0, pixelWidth / 2.0, pixelHeight / 2.0);
    capture->kind = Capture::Kind::area;
    capture->screenSize = Size { 1440, 900 };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        UIElementSnapshot element;
        element.id = int(i);
        element.role = QStringLiteral("AXButton");
        element.title = QStringLiteral("Button %1").arg(i);
        element.frame = frames[i];
        capture->elements.push_back(element);
    }
    return capture;
}

MCPOperations operationsOn(std::shared_ptr<const Capture> capture)
{
    MCPOperations operations;
    operations.capture = std::move(capture);
    return operations;
}

EditState plainState(const Capture& capture)
{
    FrameStyle style;
    style.backgroundOn = false;
    return EditState::initial(capture, style);
}

std::vector<MCPOperationResult> applyText(const MCPOperations& operations, const char* json, EditState& state)
{
    const Json list = Json::parse(json);
    // get_ref refers into `list` without copying it, and throws when the text is valid JSON but
    // not an array.
    return operations.apply(list.get_ref<const Json::array_t&>(), state);
}

}
