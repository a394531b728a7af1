/*
 * Keeps the heights of wrapping labels in one table, keyed by the label's look and the width asked
 * for, and lets QLabel lay out the text only on a miss.
 */
#include "controls/WrappingLabel.h"

#include "controls/LabelLook.h"

#include <QHash>

namespace pixoranda {

namespace {

struct HeightAt {
    LabelLook look;
    int width;
    friend bool operator==(const HeightAt&, const HeightAt&) = default;
};

// Hashes the same two fields that equality compares, so equal keys get equal hashes.
size_t qHash(const HeightAt& key, size_t seed = 0) { return qHashMulti(seed, key.look, key.width); }

}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const
{
    // Only the GUI thread lays out widgets, so the shared table needs no lock.
    static QHash<HeightAt, int> heights;
    HeightAt key { lookOf(*this), width };
    if (const auto found = heights.constFind(key); found != heights.cend())
        return *found;
    const int height = QLabel::heightForWidth(width);
    // The table is emptied whole at the limit; a height lost this way is measured again when next
    // asked for.
    if (std::size_t(heights.size()) >= cacheLimit)
        heights.clear();
    heights.insert(std::move(key), height);
    return height;
}

}
