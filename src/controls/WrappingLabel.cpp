#include "controls/WrappingLabel.h"

#include <QHash>

namespace pixoranda {

namespace {

QString heightKey(const QLabel& label, int width)
{
    const QMargins margins = label.contentsMargins();
    return QStringLiteral("%1|%2|%3,%4,%5,%6,%7,%8|%9|")
               .arg(width)
               .arg(label.font().key())
               .arg(margins.left())
               .arg(margins.top())
               .arg(margins.right())
               .arg(margins.bottom())
               .arg(label.margin())
               .arg(label.indent())
               .arg(int(label.textFormat()) * 1000 + int(label.alignment()))
        + label.text();
}

}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const
{
    // Only the GUI thread lays out widgets, so the shared table needs no lock.
    static QHash<QString, int> heights;
    const QString key = heightKey(*this, width);
    if (const auto found = heights.constFind(key); found != heights.cend())
        return *found;
    const int height = QLabel::heightForWidth(width);
    if (std::size_t(heights.size()) >= cacheLimit)
        heights.clear();
    heights.insert(key, height);
    return height;
}

}
