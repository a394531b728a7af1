/*
 * Answers both size hints of a plain-text label from one table keyed by the label's look, and
 * measures through QLabel only on a miss. A miss stores the hint and the minimum together, so
 * whichever is asked for first pays for both. Labels with rich text or a picture bypass the table.
 */
#include "controls/TextLabel.h"

#include "controls/LabelLook.h"

#include <QHash>
#include <QTextDocument>

namespace pixoranda {

namespace {

struct Hints {
    QSize size;
    QSize minimum;
};

// Only the GUI thread lays out widgets, so the shared table needs no lock.
const Hints& hintsFor(const QLabel& label, const auto& measure)
{
    static QHash<LabelLook, Hints> hints;
    LabelLook key = lookOf(label);
    if (const auto found = hints.constFind(key); found != hints.cend())
        return *found;
    if (hints.size() >= TextLabel::cacheLimit)
        hints.clear();
    // The reference points into the table and holds only until it next changes, so callers copy
    // the size out at once.
    return *hints.insert(std::move(key), measure());
}

// Rich text and pictures keep QLabel's own measuring.
bool measuresPlainText(const QLabel& label)
{
    return label.pixmap().isNull() && label.textFormat() != Qt::RichText
        && !(label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

}

TextLabel::TextLabel(QWidget* parent)
    : QLabel(parent)
{
}

TextLabel::TextLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

QSize TextLabel::sizeHint() const
{
    if (!measuresPlainText(*this))
        return QLabel::sizeHint();
    // Polishing can change the font, so it has to happen before the key is taken from the label.
    ensurePolished();
    return hintsFor(*this, [this] { return Hints { QLabel::sizeHint(), QLabel::minimumSizeHint() }; }).size;
}

QSize TextLabel::minimumSizeHint() const
{
    if (!measuresPlainText(*this))
        return QLabel::minimumSizeHint();
    ensurePolished();
    return hintsFor(*this, [this] { return Hints { QLabel::sizeHint(), QLabel::minimumSizeHint() }; }).minimum;
}

}
