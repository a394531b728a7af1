/*
 * Captures a label's layout properties as a value that can serve as a hash key.
 */
#include "controls/LabelLook.h"

#include <QHashFunctions>
#include <QLabel>

namespace pixoranda {

LabelLook lookOf(const QLabel& label)
{
    // Filled by position in the order of the struct's members; swapping two ints would still
    // compile.
    return { label.text(), label.font(), label.contentsMargins(), label.margin(), label.indent(), int(label.alignment()),
        int(label.textFormat()), label.frameWidth(), label.wordWrap() };
}

size_t qHash(const LabelLook& look, size_t seed)
{
    // Covers the same fields that == compares, so equal looks give equal hashes.
    return qHashMulti(seed, look.text, look.font, look.margins.left(), look.margins.top(), look.margins.right(), look.margins.bottom(),
        look.margin, look.indent, look.alignment, look.textFormat, look.frameWidth, look.wraps);
}

}
