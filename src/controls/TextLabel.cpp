#include "controls/TextLabel.h"

#include <QHash>
#include <QTextDocument>

namespace pixoranda {

namespace {

struct Measured {
    QString text;
    QFont font;
    QMargins margins;
    int margin;
    int indent;
    int alignment;
    int frameWidth;
    bool wraps;
    friend bool operator==(const Measured&, const Measured&) = default;
};

size_t qHash(const Measured& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.margins.left(), key.margins.top(), key.margins.right(), key.margins.bottom(),
        key.margin, key.indent, key.alignment, key.frameWidth, key.wraps);
}

struct Hints {
    QSize size;
    QSize minimum;
};

Measured measuredFor(const QLabel& label)
{
    return { label.text(), label.font(), label.contentsMargins(), label.margin(), label.indent(), int(label.alignment()),
        label.frameWidth(), label.wordWrap() };
}

// Only the GUI thread lays out widgets, so the shared table needs no lock.
const Hints& hintsFor(const QLabel& label, const auto& measure)
{
    static QHash<Measured, Hints> hints;
    Measured key = measuredFor(label);
    if (const auto found = hints.constFind(key); found != hints.cend())
        return *found;
    if (hints.size() >= TextLabel::cacheLimit)
        hints.clear();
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
