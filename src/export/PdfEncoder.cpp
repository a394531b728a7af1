#include "export/ExportEncoder.h"

#include "platform/PngWriter.h"

#include <QtEndian>
#include <cmath>
#include <vector>

namespace pixoranda {

namespace {

// The parts of a PNG a PDF image can take over as they are: PNG's IDAT chunks together are one
// zlib stream of filtered rows, which is what a FlateDecode stream with PNG predictors holds.
struct PngPixels {
    int width = 0;
    int height = 0;
    bool rgb = false; // 8-bit RGB, the only layout the page takes
    QByteArray deflated;
};

std::optional<PngPixels> pngPixels(const QByteArray& png)
{
    constexpr qsizetype signatureSize = 8;
    PngPixels pixels;
    const auto* data = reinterpret_cast<const uchar*>(png.constData());
    qsizetype at = signatureSize;
    while (at + 12 <= png.size()) {
        const qsizetype length = qFromBigEndian<quint32>(data + at);
        const QByteArrayView type(png.constData() + at + 4, 4);
        const qsizetype body = at + 8;
        if (length > png.size() - body - 4)
            return std::nullopt;
        if (type == "IHDR" && length >= 13) {
            pixels.width = int(qFromBigEndian<quint32>(data + body));
            pixels.height = int(qFromBigEndian<quint32>(data + body + 4));
            pixels.rgb = data[body + 8] == 8 && data[body + 9] == 2 && data[body + 12] == 0; // no interlace
        } else if (type == "IDAT") {
            pixels.deflated.append(png.constData() + body, length);
        } else if (type == "IEND") {
            return pixels;
        }
        at = body + length + 4;
    }
    return std::nullopt;
}

// The opaque picture as PNG rows; a transparent one is what the page would show of it, over white.
std::optional<PngPixels> opaquePixels(const QImage& image)
{
    std::optional<QByteArray> png = PngWriter::encode(image);
    std::optional<PngPixels> pixels = png ? pngPixels(*png) : std::nullopt;
    if (pixels && !pixels->rgb) {
        const std::optional<QImage> flat = flattenOntoWhite(image);
        png = flat ? PngWriter::encode(*flat) : std::nullopt;
        pixels = png ? pngPixels(*png) : std::nullopt;
    }
    if (!pixels || !pixels->rgb || pixels->width != image.width() || pixels->height != image.height())
        return std::nullopt;
    return pixels;
}

// A side of the page in points. Renderers size a page in whole pixels by rounding up, and read a
// decimal fraction only nearly exactly, so a side with a fraction is written as the largest number
// of four decimals below it: drawn at 72 dots per inch per pixel per point, the page is the
// picture's own pixel size, never a pixel more.
QByteArray pageSide(int pixels, double scale)
{
    const double points = pixels / scale;
    if (points == std::floor(points))
        return QByteArray::number(qint64(points));
    QByteArray text = QByteArray::number((std::ceil(points * 10000) - 1) / 10000, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// Numbered objects written one after another, with the byte offsets the cross-reference table
// lists.
class PdfObjects {
public:
    explicit PdfObjects(qsizetype reserve)
    {
        m_out.reserve(reserve + 1024);
        m_out.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); // the comment's high bytes mark the file as binary
    }

    void add(const QByteArray& dictionary) { add(dictionary, nullptr); }
    void add(const QByteArray& dictionary, const QByteArray* stream)
    {
        m_offsets.push_back(m_out.size());
        m_out.append(QByteArray::number(qsizetype(m_offsets.size())) + " 0 obj\n" + dictionary);
        if (stream) {
            m_out.append("\nstream\n");
            m_out.append(*stream);
            m_out.append("\nendstream");
        }
        m_out.append("\nendobj\n");
    }

    QByteArray finish(int root)
    {
        const qsizetype table = m_out.size();
        m_out.append("xref\n0 " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + "\n0000000000 65535 f \n");
        for (const qsizetype offset : m_offsets)
            m_out.append(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
        m_out.append("trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + " /Root "
            + QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n");
        return m_out;
    }

private:
    QByteArray m_out;
    std::vector<qsizetype> m_offsets;
};

}

std::optional<QByteArray> encodePDF(const QImage& image, double scale)
{
    if (image.isNull() || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    // The project's parallel PNG encoder deflates the rows, and the page embeds its stream as it
    // is: a PDF writer would compress the raw pixels again on one thread, which took most of a 5K
    // export.
    const std::optional<PngPixels> pixels = opaquePixels(image);
    if (!pixels)
        return std::nullopt;
    const QByteArray width = pageSide(image.width(), scale);
    const QByteArray height = pageSide(image.height(), scale);
    const QByteArray columns = QByteArray::number(pixels->width);
    const QByteArray content = "q\n" + width + " 0 0 " + height + " 0 0 cm\n/Im1 Do\nQ";

    PdfObjects pdf(pixels->deflated.size());
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height
        + "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>");
    pdf.add("<< /Type /XObject /Subtype /Image /Width " + columns + " /Height " + QByteArray::number(pixels->height)
            + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3"
              " /BitsPerComponent 8 /Columns "
            + columns + " >> /Length " + QByteArray::number(pixels->deflated.size()) + " >>",
        &pixels->deflated);
    pdf.add("<< /Length " + QByteArray::number(content.size()) + " >>", &content);
    return pdf.finish(1);
}

}
