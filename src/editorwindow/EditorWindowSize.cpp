/*
 * Turns an editor window's size into its remembered text and back, and works out the size a new
 * window opens at. Text must match the braces form and then pass a numeric check, so a caller gets
 * two usable numbers or nothing.
 */
#include "editorwindow/EditorWindowSize.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace pixoranda::EditorWindowSize {

namespace {

QString number(double value)
{
    // The 1e15 bound keeps the cast to qint64 in range, and 17 significant digits let a fraction
    // read back as the same double.
    return value == std::floor(value) && std::abs(value) < 1e15 ? QString::number(qint64(value)) : QString::number(value, 'g', 17);
}

}

QString sizeString(Size size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width), number(size.height));
}

std::optional<Size> parseSizeString(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool widthRead = false;
    bool heightRead = false;
    const double width = match.captured(1).toDouble(&widthRead);
    const double height = match.captured(2).toDouble(&heightRead);
    if (!widthRead || !heightRead || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    return Size { width, height };
}

Size openingSize(std::optional<Size> visibleScreen, std::optional<Size> remembered)
{
    const Size screen = visibleScreen ? *visibleScreen * 0.95 : withoutScreen;
    const Size wanted = remembered.value_or(standard);
    // The minimum is applied last and wins over a small screen: 95 % of 1000 × 700 is 950 × 665,
    // which opens at 1000 × 665.
    return { std::max(std::min(screen.width, wanted.width), minimum.width),
        std::max(std::min(screen.height, wanted.height), minimum.height) };
}

}
