/*
 * Builds the JSON content items of a tool result. Text reaches its item either as a value written
 * out here or as text already written, and both take the same shape. A picture is first shrunk if
 * asked, then encoded, then turned into base64; errors are wrapped as a complete result rather
 * than a single item.
 */
#include "mcp/MCPContent.h"

#include "export/QtImageEncoder.h"
#include "mcp/JsonWriter.h"
#include "platform/PngWriter.h"
#include "render/ImageHelpers.h"

#include <algorithm>

namespace pixoranda {

namespace {

// Counts the encoded bytes before base64, which adds a third: 900,000 bytes become 1,200,000
// characters.
constexpr qsizetype largestPNG = 900000;
constexpr double jpegQuality = 0.85;
constexpr double jpegDotsPerInch = 72;

}

Json textContent(const Json& value)
{
    return writtenTextContent(writeJson(value, 2));
}

Json writtenTextContent(std::string text)
{
    Json item = Json::object();
    item["text"] = std::move(text);
    item["type"] = "text";
    return item;
}

std::optional<Json> imageContent(const QImage& image, int maxSide)
{
    if (image.isNull())
        return std::nullopt;
    QImage picture = image;
    const int longest = std::max(image.width(), image.height());
    // Zero or a negative `maxSide` keeps the full size. A 3136 × 2000 picture with 1568 is scaled
    // by 0.5; if resampling gives nothing, the unscaled picture is encoded.
    if (maxSide > 0 && maxSide < longest) {
        if (std::optional<QImage> scaled = resampleImage(image, double(maxSide) / longest))
            picture = std::move(*scaled);
    }

    QByteArray data;
    const char* mimeType = "image/png";
    // The agent reads the picture once and waits for it: deflate's quickest level, for a few
    // per cent more bytes.
    if (std::optional<QByteArray> png = PngWriter::encodeWithin(picture, largestPNG, PngWriter::Compression::quick)) {
        data = std::move(*png);
    } else if (std::optional<QByteArray> jpeg = QtImageEncoder::encode(picture, ExportFormat::jpeg, jpegDotsPerInch, jpegQuality)) {
        data = std::move(*jpeg);
        mimeType = "image/jpeg";
    } else {
        return std::nullopt;
    }
    const QByteArray base64 = data.toBase64();
    return Json { { "type", "image" }, { "data", std::string(base64.constData(), size_t(base64.size())) }, { "mimeType", mimeType } };
}

Json errorResult(std::string_view message)
{
    return Json { { "content", Json::array({ Json { { "type", "text" }, { "text", message } } }) }, { "isError", true } };
}

}
