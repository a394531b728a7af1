#pragma once
// The one place where text is broken into lines and measured. Mark hit boxes, the mark painter, the
// SVG writer and the agent's text operation all go through it, so the box a text is measured in is
// the box it is drawn in: `draw` replays the stored line breaks instead of laying the text out again.
//
// Layouts are made at scale 1 (points, on a 72-dpi device) and memoised by text, style and width
// limit; drawing at another scale scales the painter, never the font, so no scale can move a line
// break. The memo is shared by every thread (the renderer draws on the GUI thread and on background
// threads); it holds plain values only, and fonts are made per call, since Qt fonts and layouts
// must not be used from two threads at once.
#include "model/Color.h"
#include "model/Geometry.h"
#include "model/TextStyle.h"

#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace pixoranda {

class TextBlock final {
public:
    struct Line {
        QString text;    // the characters of the line, without line breaks
        int start = 0;   // offset of the line in `text()`
        int length = 0;  // characters of the line, its trailing line break included
        Rect textRect;   // the inked extent of the line, alignment applied, relative to the block
        double y = 0;    // top of the line box
        double ascent = 0;
        double height = 0; // ascent, descent and the font's leading
    };

    // The laid-out block of `text` in `style`, its lines no wider than `widthLimit` points (words
    // break where they must; a line break always starts a new line, and a trailing one ends in an
    // empty last line). A limit that is not a number, infinite or huge means no limit.
    static std::shared_ptr<const TextBlock> layout(const QString& text, const TextStyle& style, double widthLimit);

    // The size in points of a text as text marks are measured: an empty text counts as one space
    // and a trailing line feed as one more line; each side is rounded up to a whole point.
    static Size measure(const QString& text, const TextStyle& style, double widthLimit);

    // Draws the block with its top-left corner at `topLeft` (in the painter's coordinates), each
    // line aligned within the width limit, at `scale` times its size.
    void draw(QPainter& painter, Point topLeft, const Color& color, double scale = 1) const;

    const QString& text() const { return m_text; } // line breaks normalised to U+2028
    const TextStyle& style() const { return m_style; }
    double widthLimit() const { return m_widthLimit; }
    const std::vector<Line>& lines() const { return m_lines; }
    // The widest line by the total height of the lines, unrounded.
    Size size() const { return m_size; }
    // The font's own line height and ascent, for writers that place lines themselves.
    double fontLineHeight() const { return m_fontLineHeight; }
    double fontAscent() const { return m_fontAscent; }

    // How many layouts the memo holds; for tests.
    static size_t memoSize();

private:
    TextBlock() = default;
    static std::shared_ptr<const TextBlock> make(const QString& text, const TextStyle& style, double widthLimit);

    QString m_text;
    TextStyle m_style;
    double m_widthLimit = 0;
    std::vector<Line> m_lines;
    Size m_size;
    double m_fontLineHeight = 0;
    double m_fontAscent = 0;
};

}
