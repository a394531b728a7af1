#include "export/SvgWriter.h"

#include "model/TextBlock.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pixoranda {

namespace {

// The shortest fixed-point text that reads back as the value.
QString shortestFixed(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc {})
        return QStringLiteral("0");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// XML 1.0 allows tab, line feed and carriage return below the space, and nothing of U+FFFE and
// U+FFFF; unpaired surrogates cannot be encoded at all.
bool isForbiddenInXml(char16_t c)
{
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    return c == 0xFFFE || c == 0xFFFF;
}

QString withoutForbiddenCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
            continue;
        }
        if (c.isSurrogate() || isForbiddenInXml(c.unicode()))
            continue;
        out.append(c);
    }
    return out;
}

// Writes path commands, holding back a subpath's last line when it returns to the subpath's start,
// since that line is Qt's way of closing it.
struct SubpathWriter {
    QString out;
    QPointF start;
    QPointF current;
    int elements = 0;        // commands since the subpath's move
    bool pendingLine = false; // a line back to `start` not yet written: it may become a close
    QPointF pendingPoint;

    void number(double v) { out += svgNumber(v); }
    void point(QPointF p)
    {
        number(p.x());
        out += u' ';
        number(p.y());
    }
    void flushLine()
    {
        if (!pendingLine)
            return;
        out += u'L';
        point(pendingPoint);
        pendingLine = false;
    }
    void endSubpath()
    {
        if (pendingLine) {
            pendingLine = false;
            out += u'Z';
        }
    }
    void moveTo(QPointF p)
    {
        endSubpath();
        out += u'M';
        point(p);
        start = current = p;
        elements = 0;
    }
    void lineTo(QPointF p)
    {
        flushLine();
        ++elements;
        current = p;
        if (p == start && elements >= 3) {
            pendingLine = true;
            pendingPoint = p;
            return;
        }
        out += u'L';
        point(p);
    }
    void curveTo(QPointF c1, QPointF c2, QPointF p)
    {
        flushLine();
        ++elements;
        // A quadratic curve raised to a cubic has both controls two thirds of the way to one point.
        const QPointF q1 = (3 * c1 - current) / 2;
        const QPointF q2 = (3 * c2 - p) / 2;
        const double tolerance = 1e-9 * std::max({ 1.0, std::abs(q1.x()), std::abs(q1.y()) });
        if (std::abs(q1.x() - q2.x()) <= tolerance && std::abs(q1.y() - q2.y()) <= tolerance) {
            out += u'Q';
            point(q1);
        } else {
            out += u'C';
            point(c1);
            out += u' ';
            point(c2);
        }
        out += u' ';
        point(p);
        current = p;
    }
};

}

QString svgNumber(double value)
{
    // "inf" or "nan" would make the document unreadable; no mark geometry should produce one.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double rounded = std::round(value * 100) / 100;
    if (rounded == std::floor(rounded))
        return shortestFixed(rounded == 0 ? 0.0 : rounded);
    return shortestFixed(rounded);
}

QString svgColor(const Color& color)
{
    const auto byte = [](double component) { return int(std::clamp(component, 0.0, 1.0) * 255); };
    return QString::asprintf("#%02x%02x%02x", byte(color.red), byte(color.green), byte(color.blue));
}

QString svgRotate(const Annotation& mark, double cx, double cy)
{
    const double angle = mark.effectiveRotation();
    if (angle == 0)
        return {};
    return QStringLiteral(" transform=\"rotate(%1 %2 %3)\"").arg(svgNumber(angle), svgNumber(cx), svgNumber(cy));
}

QString svgPathData(const QPainterPath& path)
{
    SubpathWriter writer;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            writer.moveTo(e);
            break;
        case QPainterPath::LineToElement:
            writer.lineTo(e);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount()) {
                writer.curveTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    writer.endSubpath();
    return writer.out;
}

QStringList svgTextLines(const QString& text, const TextStyle& style, double width)
{
    const auto block = TextBlock::layout(text, style, width);
    QStringList lines;
    for (const TextBlock::Line& line : block->lines())
        lines.append(line.text);
    // The text helper gives a trailing line break an empty last line, which holds no characters.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString svgEscaped(const QString& text)
{
    QString out = withoutForbiddenCharacters(text);
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

}
