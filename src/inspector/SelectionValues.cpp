/*
 * Derives from a mark what the Selection section shows: which rows there are, which dot or segment
 * is chosen, and the texts beside the sliders. The section asks for the rows once, when it is
 * made, and for the shown values on every refresh. Parts that a mark leaves unset are replaced by
 * defaults on the way out; the mark itself is never changed.
 */
#include "inspector/SelectionValues.h"

#include "controls/Readout.h"
#include "model/UnstyledLoupe.h"

#include <algorithm>
#include <cmath>

namespace pixoranda::SelectionValues {

// The order of the checks is the order of the rows on screen. An arrow gets its style before its
// line weight, and the delete button closes the list for every kind, so the list is never empty.
std::vector<Row> rows(AnnotationKind kind)
{
    using Kind = AnnotationKind;
    std::vector<Row> list;
    if (usesColor(kind))
        list.push_back(Row::color);
    if (kind == Kind::arrow)
        list.push_back(Row::arrowStyle);
    if (kind == Kind::arrow || kind == Kind::box || kind == Kind::circle || kind == Kind::pencil)
        list.push_back(Row::line);
    if (kind == Kind::magnifier)
        list.push_back(Row::magnifier);
    if (kind == Kind::popOut)
        list.push_back(Row::popOut);
    if (kind == Kind::image)
        list.push_back(Row::picture);
    if (isRotatable(kind))
        list.push_back(Row::rotation);
    list.push_back(Row::deleteButton);
    return list;
}

QString deleteTitle(AnnotationKind kind) { return QStringLiteral("Delete ") + label(kind); }

std::optional<AnnotationColor> chosenDot(const Annotation& mark)
{
    // A custom colour overrides the palette colour, so no dot is chosen even if `color` holds one
    // from the row.
    if (mark.colorHex)
        return std::nullopt;
    // Sky is shown by the blue dot. Any other colour outside the row leaves all dots unchosen.
    const AnnotationColor shown = mark.color == AnnotationColor::sky ? AnnotationColor::blue : mark.color;
    if (std::ranges::find(paletteRow, shown) == paletteRow.end())
        return std::nullopt;
    return shown;
}

// An arrow counts as curved when it has exactly three points; with another number, or no points at
// all, it shows as straight.
bool showsCurved(const Annotation& mark) { return mark.kind == AnnotationKind::arrow && mark.points && mark.points->size() == 3; }

StrokeWeight shownWeight(const Annotation& mark) { return mark.weight.value_or(StrokeWeight::medium); }

QString weightTitle(StrokeWeight weight)
{
    // The title is the first letter of the raw value in upper case, so the raw value must not be
    // empty, and two weights with the same first letter would look alike.
    const std::string_view raw = rawValue(weight);
    return QString(QChar::fromLatin1(raw.front())).toUpper();
}

LoupeStyle shownLoupe(const Annotation& mark) { return mark.loupe.value_or(unstyledLoupe); }

// A magnifier without a style of its own is judged by the look of unstyledLoupe.
bool showsZoomRow(const Annotation& mark)
{
    return mark.kind == AnnotationKind::magnifier && shownLoupe(mark).look == LoupeStyle::Look::glass;
}

QString zoomTitle(double zoom)
{
    // Whole factors drop the decimal: 2 reads "2×" and 2.5 reads "2.5×".
    if (zoom == std::floor(zoom))
        return QString::number(qint64(zoom)) + QStringLiteral("×");
    return QString::number(zoom, 'f', 1) + QStringLiteral("×");
}

// Picks the option nearest to the mark's magnification, so a value between two options still
// selects one. The comparison is strict, so of two equally near options the earlier wins.
int shownZoomIndex(const Annotation& mark)
{
    const double m = mark.magnification();
    int best = 0;
    for (int i = 1; i < int(zoomOptions.size()); ++i)
        if (std::fabs(zoomOptions[std::size_t(i)] - m) < std::fabs(zoomOptions[std::size_t(best)] - m))
            best = i;
    return best;
}

PopOutStyle shownPopOut(const Annotation& mark) { return mark.popOut.value_or(PopOutStyle {}); }

ImageLayerStyle shownPicture(const Annotation& mark) { return mark.imageStyle.value_or(ImageLayerStyle {}); }

// Takes a fraction, not a percentage: 0.5 reads "50%".
QString percentText(double fraction) { return readoutText(roundedReadout(fraction * 100), QStringLiteral("%")); }

QString popOutCornerText(double radius) { return readoutText(roundedReadout(radius), QString()); }

// Uses truncatedReadout where the pop-out's text uses roundedReadout, so the same radius can read
// differently in the two blocks.
QString pictureCornerText(double radius) { return readoutText(truncatedReadout(radius), QString()); }

}
