#include "controls/ColorGridColors.h"

#include "model/HexColor.h"

#include <cmath>

namespace pixoranda::ColorGridColors {

namespace {

constexpr std::array<double, columns> hues { 200, 225, 248, 275, 330, 8, 22, 34, 44, 55, 66, 95 };

QStringList makeHueRow(int row)
{
    const double t = row / 9.0;
    const double saturation = t < 0.55 ? 0.85 : 0.85 * (1 - 0.85 * (t - 0.55) / 0.45);
    const double brightness = 1.6 * t < 1 ? 0.3 + 0.7 * 1.6 * t : 1;
    QStringList entries;
    for (const double hue : hues)
        entries << hexString(fromHsb(hue / 360, saturation, brightness));
    return entries;
}

}

const QStringList& basicRow()
{
    static const QStringList row { QStringLiteral("#EB4126"), QStringLiteral("#F19734"), QStringLiteral("#FEFB54"),
        QStringLiteral("#75F94C"), QStringLiteral("#73FBFD"), QStringLiteral("#0F2CF5"), QStringLiteral("#EA3FF7"),
        QStringLiteral("#842A8C"), QStringLiteral("#A37A4D"), QStringLiteral("#FFFFFF"), QStringLiteral("#929292"),
        QStringLiteral("#000000") };
    return row;
}

const QStringList& greyRow()
{
    static const QStringList row = [] {
        QStringList entries;
        for (int i = 0; i < columns; ++i) {
            const int v = int((1 - i / 11.0) * 255);
            entries << QString::asprintf("#%02X%02X%02X", v, v, v);
        }
        return entries;
    }();
    return row;
}

const std::array<QStringList, hueRows>& hueGrid()
{
    static const std::array<QStringList, hueRows> grid = [] {
        std::array<QStringList, hueRows> rows;
        for (int i = 0; i < hueRows; ++i)
            rows[size_t(i)] = makeHueRow(i);
        return rows;
    }();
    return grid;
}

Color fromHsb(double hue, double saturation, double brightness)
{
    const double h = std::fmod(std::max(0.0, hue), 1.0) * 6;
    const int sector = int(std::floor(h));
    const double f = h - sector;
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * f);
    const double t = v * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return { v, t, p };
    case 1: return { q, v, p };
    case 2: return { p, v, t };
    case 3: return { p, q, v };
    case 4: return { t, p, v };
    default: return { v, p, q };
    }
}

std::optional<Color> colorFromHexInput(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    QString digits = text.mid(begin, end - begin).toString();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() == 3) {
        QString doubled;
        for (const QChar c : digits)
            doubled.append(c).append(c);
        digits = doubled;
    }
    return fromHex(digits);
}

}
