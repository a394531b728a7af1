/*
 * Holds the logo as SVG source and derives the other forms from it: a PNG picture, and the icon
 * list with both as data URLs. Each is made on first use and kept, and asking for the icons makes
 * what they need, so callers have no order to follow and share the same objects.
 */
#include "mcp/MCPServerIcons.h"

#include "platform/PngWriter.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace pixoranda {

namespace {

// Must agree with the "256x256" written in the icon list.
constexpr int iconSide = 256;

std::string dataURL(const char* mimeType, const QByteArray& data)
{
    return std::string("data:") + mimeType + ";base64," + data.toBase64().toStdString();
}

}

const QByteArray& mcpLogoSVG()
{
    static const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\">"
        "<path fill=\"#2A2D34\" d=\"M78 24H178A54 54 0 0 1 232 78V178A54 54 0 0 1 178 232H78A54 54 0 0 1 24 178V78A54 54 0 0 1 78 24Z\"/>"
        "<path fill=\"#FFC83D\" d=\"M74 56H100A16 16 0 0 1 116 72V98A16 16 0 0 1 100 114H74A16 16 0 0 1 58 98V72A16 16 0 0 1 74 56Z\"/>"
        "<path fill=\"#FFFFFF\" d=\"M128 128L196 155L168 166L198 196L184 210L154 180L143 208Z\"/>"
        "</svg>");
    return svg;
}

const QByteArray& mcpIconPNGData()
{
    static const QByteArray png = [] {
        QSvgRenderer renderer(mcpLogoSVG());
        // A logo that can't be parsed, or a picture that can't be encoded, gives an empty array.
        if (!renderer.isValid())
            return QByteArray();
        QImage image(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would show around the logo's rounded corners.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Drawing has to be finished before the pixels are read for encoding.
        painter.end();
        return PngWriter::encode(image).value_or(QByteArray());
    }();
    return png;
}

const Json& mcpServerIcons()
{
    static const Json icons = Json::array({
        Json { { "src", dataURL("image/png", mcpIconPNGData()) }, { "mimeType", "image/png" }, { "sizes", Json::array({ "256x256" }) } },
        Json { { "src", dataURL("image/svg+xml", mcpLogoSVG()) }, { "mimeType", "image/svg+xml" }, { "sizes", Json::array({ "any" }) } },
    });
    return icons;
}

}
