#pragma once
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace pixoranda {

// The device pixel ratio a painter really draws at. While a widget is rendered into an image
// (QWidget::render, grab) its painter names the widget as its device, but the engine draws into
// the image: pictures cached per ratio must follow the engine's device.
inline double painterDevicePixelRatio(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

}
