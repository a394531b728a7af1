#include "model/HexColor.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads the text as an unsigned number in base 16 the way the standard integer reader does: one
// optional sign, then at least one digit; a minus sign is only accepted for zero.
std::optional<quint32> unsignedHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return quint32(value);
}

int byteOf(double component)
{
    // NaN fails both comparisons below; it is written as 0 like any other unusable component.
    if (!(component > 0))
        return 0;
    return int(std::round(std::min(component, 1.0) * 255));
}

}

std::optional<Color> fromHex(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (text.startsWith(u'#'))
        text = text.mid(1);
    if (text.size() != 6)
        return std::nullopt;
    const std::optional<quint32> value = unsignedHex(text);
    if (!value)
        return std::nullopt;
    return Color { ((*value >> 16) & 0xFF) / 255.0, ((*value >> 8) & 0xFF) / 255.0, (*value & 0xFF) / 255.0, 1 };
}

QString hexString(const Color& color)
{
    return QString::asprintf("#%02X%02X%02X", byteOf(color.red), byteOf(color.green), byteOf(color.blue));
}

}
