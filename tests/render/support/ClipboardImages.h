#pragma once
#include <QByteArray>
#include <QImage>

namespace pixoranda::test {

// The picture an encoded clipboard payload holds, read by Qt's decoder of `format` ("png", "tiff").
QImage decodedImage(const QByteArray& data, const char* format);

// A small opaque shot: blue (20, 120, 220) with a yellow 50-pixel square at (10, 10).
QImage clipboardShot(int width, int height);

}
