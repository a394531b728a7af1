/*
 * Breaks text into lines, measures it and paints it. `layout` looks in a mutex-guarded memo and
 * calls `make` on a miss; `measure` goes through `layout` and so shares its entries. `make`
 * records the start, length and position of each line, and `draw` forces those lengths onto a
 * fresh QTextLayout. The two agree only while they use the same font, options and device, which is
 * why both take them from the same helpers.
 */
#include "model/TextBlock.h"

#include "model/QtConversions.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace pixoranda {

namespace {

constexpr QChar lineSeparator = QChar::LineSeparator;
// Wider than any text is laid out, and small enough for Qt's fixed-point line widths.
constexpr double unlimitedWidth = 1e6;
constexpr size_t memoCapacity = 2048;

// NaN and oversized widths collapse to one value, so they share memo entries; a NaN kept in a key
// would never equal itself and never be found again. Negative widths become 0.
double usableLimit(double width)
{
    if (std::isnan(width) || width > unlimitedWidth)
        return unlimitedWidth;
    return std::max(width, 0.0);
}

// QTextLayout breaks lines only at U+2028; every other line break is turned into one.
QString normalisedBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // A CR LF pair gives one separator, so "a\r\nb" shrinks from 4 units to 3. Line
            // offsets therefore count in the normalised text, not in the caller's.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append(lineSeparator);
        } else if (c == u'\n' || c == QChar::ParagraphSeparator) {
            out.append(lineSeparator);
        } else {
            out.append(c);
        }
    }
    return out;
}

// A device on which one point is one pixel; only its resolution is ever read.
const QPaintDevice& pointDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72.009 dpi, read back as 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont layoutFont(const TextStyle& style)
{
    // The colour is a placeholder, as only the font is used; `draw` sets the real colour through
    // the pen.
    return QFont(style.attributes(Color {}).font, &pointDevice());
}

QTextOption layoutOption(const TextStyle& style)
{
    QTextOption option(qtAlignment(style.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Design metrics are not rounded to the pixels of one size, so widths found at scale 1 still
    // hold when the painter scales.
    option.setUseDesignMetrics(true);
    return option;
}

struct MemoKey {
    QString text;
    TextStyle style;
    double width;
    friend bool operator==(const MemoKey&, const MemoKey&) = default;
};

struct MemoKeyHash {
    size_t operator()(const MemoKey& key) const noexcept { return qHashMulti(0, key.text, key.style, key.width); }
};

class Memo {
public:
    // The shared pointer keeps a block alive for its holder even if `insert` clears the map
    // afterwards.
    std::shared_ptr<const TextBlock> find(const MemoKey& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(key);
        return it == m_blocks.end() ? nullptr : it->second;
    }

    void insert(MemoKey key, std::shared_ptr<const TextBlock> block)
    {
        std::lock_guard lock(m_mutex);
        // Texts being typed leave a trail of layouts nobody asks for again; start afresh rather
        // than grow without bound.
        if (m_blocks.size() >= memoCapacity)
            m_blocks.clear();
        // If another thread has stored the same key meanwhile, emplace keeps that entry and drops
        // this one.
        m_blocks.emplace(std::move(key), std::move(block));
    }

    size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<MemoKey, std::shared_ptr<const TextBlock>, MemoKeyHash> m_blocks;
};

Memo& memo()
{
    static Memo instance;
    return instance;
}

}

std::shared_ptr<const TextBlock> TextBlock::layout(const QString& text, const TextStyle& style, double widthLimit)
{
    MemoKey key { text, style, usableLimit(widthLimit) };
    if (std::shared_ptr<const TextBlock> known = memo().find(key))
        return known;
    // Runs outside the memo's lock, so a long layout does not block other threads; the price is
    // that two threads may lay out the same text at once.
    std::shared_ptr<const TextBlock> made = make(text, style, key.width);
    memo().insert(std::move(key), made);
    return made;
}

std::shared_ptr<const TextBlock> TextBlock::make(const QString& text, const TextStyle& style, double widthLimit)
{
    // The constructor is private, so std::make_shared cannot be used here.
    auto block = std::shared_ptr<TextBlock>(new TextBlock);
    block->m_text = normalisedBreaks(text);
    block->m_style = style;
    block->m_widthLimit = widthLimit;

    const QFont font = layoutFont(style);
    const QFontMetricsF metrics(font, &pointDevice());
    block->m_fontAscent = metrics.ascent();
    // Negative leading counts as 0. Ascent 11.2, descent 3.1 and leading 0 give 14.3, rounded up
    // to 15.
    block->m_fontLineHeight = std::ceil(metrics.ascent() + metrics.descent() + std::max(metrics.leading(), 0.0));

    QTextLayout layout(block->m_text, font, &pointDevice());
    layout.setTextOption(layoutOption(style));
    layout.setCacheEnabled(false);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Must come before the height is read below, since `y` adds up the heights to place the
        // next line.
        line.setLeadingIncluded(true);
        line.setLineWidth(widthLimit);
        line.setPosition(QPointF(0, y));
        QString lineText = block->m_text.mid(line.textStart(), line.textLength());
        // The separator is cut from the line's text only; the stored length still counts it, as
        // `draw` needs to consume it.
        if (lineText.endsWith(lineSeparator))
            lineText.chop(1);
        block->m_lines.push_back({ lineText, line.textStart(), line.textLength(), fromQt(line.naturalTextRect()), y,
            line.ascent(), line.height() });
        widest = std::max(widest, line.naturalTextWidth());
        y += line.height();
    }
    layout.endLayout();
    block->m_size = { widest, y };
    return block;
}

Size TextBlock::measure(const QString& text, const TextStyle& style, double widthLimit)
{
    QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    // The space gives the last line something to hold: "a\n" is laid out as "a\n ", two lines.
    if (measured.endsWith(u'\n'))
        measured.append(u' ');
    const Size size = layout(measured, style, widthLimit)->size();
    return { std::ceil(size.width), std::ceil(size.height) };
}

void TextBlock::draw(QPainter& painter, Point topLeft, const Color& color, double scale) const
{
    const QFont font = layoutFont(m_style);
    QTextLayout layout(m_text, font, &pointDevice());
    layout.setTextOption(layoutOption(m_style));
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (const Line& stored : m_lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        // Takes exactly the stored number of characters, whatever their width; the width limit
        // serves only to align the line.
        line.setNumColumns(stored.length, m_widthLimit);
        line.setPosition(QPointF(0, stored.y));
    }
    layout.endLayout();

    painter.save();
    // Translating before scaling keeps `topLeft` unscaled: with a top of 20 and scale 2, a line at
    // y 15 is drawn at 20 + 30 = 50.
    painter.translate(toQt(topLeft));
    painter.scale(scale, scale);
    painter.setPen(toQt(color));
    layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

size_t TextBlock::memoSize() { return memo().size(); }

}
