/*
 * Pins the SVG text written for marks, from the small helpers for numbers, colours, rotation, path
 * data, escaping and line breaking up to whole elements. Marks are given in fractions of the
 * canvas, and svgElements takes the canvas size in pixels and the pixels per point. Expected text
 * is either spelled out or built from the painter's own geometry and text measurements, which ties
 * the SVG to what the painter draws. Where characters could break the markup, xmllint judges the
 * result as well.
 */
#include "export/SvgWriter.h"
#include "model/TextBlock.h"
#include "render/MarkPainter.h"
#include "support/ExportTestFiles.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace pixoranda;

namespace {

// Literal text that may hold U+0000.
template <size_t N>
QString utf16(const char16_t (&text)[N])
{
    return QString::fromUtf16(text, N - 1);
}

Annotation mark(AnnotationKind kind, Rect frame, const char* hex = nullptr)
{
    Annotation a = Annotation::make(kind, frame, AnnotationColor::blue);
    // Without a hex value the mark keeps the colour that make gave it.
    if (hex)
        a.colorHex = QString::fromLatin1(hex);
    return a;
}

// The default frame has no size, because the extent of a text comes from measuring it. On the 400
// by 200 canvas of the text tests its origin lies at 0.1 × 400 = 40 and 0.2 × 200 = 40, the 40 in
// their expected values.
Annotation textMark(const QString& text, TextStyle style, Rect frame = { 0.1, 0.2, 0, 0 })
{
    Annotation a = mark(AnnotationKind::text, frame);
    a.text = text;
    a.textStyle = style;
    return a;
}

// xmllint's verdict on a document holding the elements.
bool parsesAsXml(const QString& elements, QString* errors = nullptr)
{
    // XML allows one root element only, so the loose elements are wrapped in an svg element before
    // xmllint reads them.
    const QString path = test::writeFile(QStringLiteral("elements.svg"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n" + elements.toUtf8()
            + "</svg>\n");
    const test::ToolRun xmllint = test::run(QStringLiteral("xmllint"), { QStringLiteral("--noout"), path });
    if (errors)
        *errors = xmllint.output;
    return xmllint.exitCode == 0;
}

QStringList textElements(const QString& elements)
{
    QStringList found;
    // Relies on each text element standing on a line of its own. The match is greedy, so two
    // elements on one line would be found as one.
    static const QRegularExpression text(QStringLiteral("<text [^\n]*</text>"));
    for (const QRegularExpressionMatch& m : text.globalMatch(elements))
        found.append(m.captured());
    return found;
}

double attributeValue(const QString& element, const QString& name)
{
    // The leading space keeps a short name from matching the end of a longer one, such as x in rx.
    // A missing attribute gives 0, since the empty capture does not convert.
    const QRegularExpression pattern(QStringLiteral(" %1=\"([^\"]*)\"").arg(name));
    return pattern.match(element).captured(1).toDouble();
}

}

TEST(SvgNumber, RoundsToHundredthsAndDropsNeedlessDigits)
{
    struct Case { double value; const char* text; };
    // Halves round away from zero, as 0.125 and -0.125 show, and -0.004 loses its sign along with
    // its digits. Large values stay free of an exponent. Infinity and NaN become 0, because SVG
    // has no number for them.
    for (const auto& [value, text] : std::initializer_list<Case> { { 3, "3" }, { 2.5, "2.5" }, { 2.999, "3" },
             { 0.125, "0.13" }, { -0.004, "0" }, { 1234.567, "1234.57" }, { -2.5, "-2.5" }, { 0.1 + 0.2, "0.3" },
             { -0.125, "-0.13" }, { 1e15, "1000000000000000" }, { 0.18, "0.18" },
             { std::numeric_limits<double>::infinity(), "0" }, { std::nan(""), "0" } })
        EXPECT_EQ(svgNumber(value), QString::fromLatin1(text)) << value;
}

TEST(SvgColor, TruncatesEachComponent)
{
    // 0.48 × 255 = 122.4 gives 7a. The third case tells truncating from rounding: 0.5 × 255 =
    // 127.5 gives 7f, not 80, and 0.999 × 255 = 254.7 gives fe. Alpha has no place in the six
    // digits and is dropped.
    EXPECT_EQ(svgColor({ 0, 0.48, 1 }), QStringLiteral("#007aff"));
    EXPECT_EQ(svgColor({ 1, 1, 1, 0.2 }), QStringLiteral("#ffffff"));
    EXPECT_EQ(svgColor({ 0.999, 0.5, 0.1 }), QStringLiteral("#fe7f19"));
}

TEST(SvgRotate, OnlyForMarksThatTurn)
{
    Annotation box = mark(AnnotationKind::box, { 0, 0, 1, 1 });
    EXPECT_EQ(svgRotate(box, 5, 6), QString());
    box.rotation = 30.125;
    // The result begins with a space, so it can be appended straight after the other attributes,
    // and it is empty when nothing turns. The angle is rounded like other numbers, 30.125 to
    // 30.13.
    EXPECT_EQ(svgRotate(box, 5.5, 6), QStringLiteral(" transform=\"rotate(30.13 5.5 6)\""));
    Annotation circle = mark(AnnotationKind::circle, { 0, 0, 1, 1 });
    circle.rotation = 30; // circles never turn
    EXPECT_EQ(svgRotate(circle, 5, 6), QString());
}

TEST(SvgPathData, WritesEachCommandTheShortWay)
{
    QPainterPath rect;
    rect.addRect(0, 0, 10, 10.5);
    // addRect ends with a line back to its first corner. That line is left out, since Z draws it.
    EXPECT_EQ(svgPathData(rect), QStringLiteral("M0 0L10 0L10 10.5L0 10.5Z"));

    QPainterPath curves(QPointF(0, 0));
    // QPainterPath stores a quadratic curve as a cubic, here with control points near (3.33, 6.67)
    // and (6.67, 6.67). The expected Q5 10 means the writer has to recover the single control
    // point: (3 × 3.33 - 0) / 2 = 5 and (3 × 6.67 - 0) / 2 = 10.
    curves.quadTo(5, 10, 10, 0);
    // This one has to stay a cubic. The same sum gives x = (36 - 10) / 2 = 13 from the first
    // control point but (54 - 20) / 2 = 17 from the second, so no single point fits.
    curves.cubicTo(12, 3, 18, 3, 20, 0);
    curves.lineTo(0, 0);
    curves.moveTo(30, 30);
    curves.lineTo(40, 30);
    curves.lineTo(30, 30); // there and back: a line, not a shape
    EXPECT_EQ(svgPathData(curves), QStringLiteral("M0 0Q5 10 10 0C12 3 18 3 20 0ZM30 30L40 30L30 30"));

    QPainterPath triangle(QPointF(0, 0));
    triangle.lineTo(10, 0);
    triangle.lineTo(5, 5);
    triangle.closeSubpath();
    triangle.moveTo(20, 20);
    // The second subpath is left open and must not get a Z from the closed one before it.
    triangle.lineTo(30, 20);
    EXPECT_EQ(svgPathData(triangle), QStringLiteral("M0 0L10 0L5 5ZM20 20L30 20"));
    EXPECT_EQ(svgPathData(QPainterPath()), QString());
}

TEST(SvgEscaped, DropsWhatXmlForbidsAndEscapesMarkup)
{
    struct Case { QString text; QString escaped; };
    // Text that looks escaped already is escaped again, so it shows as typed. Apostrophes may stay
    // because attributes are written in double quotes. Tab, line feed and carriage return are the
    // control characters below U+0020 that XML 1.0 allows. A surrogate pair survives while a lone
    // surrogate is dropped.
    for (const auto& [text, escaped] : std::initializer_list<Case> {
             { QStringLiteral("a & b < c > d \"e\" 'f'"), QStringLiteral("a &amp; b &lt; c &gt; d &quot;e&quot; 'f'") },
             { QStringLiteral("&lt;"), QStringLiteral("&amp;lt;") },
             { utf16(u"a\u0000b\u0001\u0008c\u000B\u000Cd\u000E\u001Fe\uFFFE\uFFFFf"), QStringLiteral("abcdef") },
             { utf16(u"tab\tline\ncr\r"), utf16(u"tab\tline\ncr\r") },
             { utf16(u"emoji \U0001F600 lone ") + QChar(0xD800) + u'x', utf16(u"emoji \U0001F600 lone x") } })
        EXPECT_EQ(svgEscaped(text), escaped) << text.toStdString();
}

TEST(SvgTextLines, LinesOfTheTextHelperWithoutLineBreaks)
{
    const TextStyle style;
    // A carriage return with its line feed counts as one break, and a break at the end opens no
    // further line. A text that is only a break still gives one empty line.
    EXPECT_EQ(svgTextLines(QStringLiteral("one\ntwo\r\nthree\n"), style, 1000),
        QStringList({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") }));
    EXPECT_EQ(svgTextLines(QStringLiteral("\n"), style, 1000), QStringList({ QString() }));
    EXPECT_EQ(svgTextLines(QStringLiteral("a\n\nb"), style, 1000),
        QStringList({ QStringLiteral("a"), QString(), QStringLiteral("b") }));

    const QString words = QStringLiteral("several words that cannot fit on one narrow line");
    const QStringList wrapped = svgTextLines(words, style, 80);
    const auto block = TextBlock::layout(words, style, 80);
    // More than two lines proves that the width of 80 really wrapped the text. The size check that
    // follows has to stop the test on failure, because the loop indexes both lists.
    ASSERT_GT(wrapped.size(), 2);
    ASSERT_EQ(size_t(wrapped.size()), block->lines().size());
    for (qsizetype i = 0; i < wrapped.size(); ++i)
        EXPECT_EQ(wrapped[i], block->lines()[size_t(i)].text);
}

// The passes, the element and attribute order and the pixel geometry of one small set of marks,
// given in an order that differs from the passes'.
TEST(SvgElements, WritesMarksPassByPassInAFixedForm)
{
    // At 200 by 100 pixels the frame is 20, 20, 60 by 40. The outline lies half its stroke plus 6
    // pixels outside it, 8 / 2 + 6 = 10, which gives the rectangle 10, 10, 80 by 60. Growing
    // evenly keeps the centre of rotation at 50, 40.
    Annotation box = mark(AnnotationKind::box, { 0.1, 0.2, 0.3, 0.4 }, "#FF0000");
    box.rotation = 90;
    Annotation step = mark(AnnotationKind::step, { 0.25, 0.5, 0, 0 }, "#FFFFFF");
    step.number = 3;
    Annotation bigStep = mark(AnnotationKind::step, { 0.75, 0.5, 0, 0 }, "#000000");
    bigStep.number = 12;
    // A small stroke is 5 pixels wide at scale 2, so the radius is half the frame plus the margin:
    // 10 + 5 / 2 + 6 = 18.5.
    Annotation circle = mark(AnnotationKind::circle, { 0, 0, 0.1, 0.2 }, "#0000FF");
    circle.weight = StrokeWeight::small;
    // A step without a number and a text without characters write no element.
    Annotation unnumbered = mark(AnnotationKind::step, { 0.5, 0.5, 0, 0 });
    Annotation emptyText = textMark(QString(), TextStyle {});
    // Redaction, magnifier, image and pop-out marks write nothing here either. The others come out
    // as spotlight, highlight, box and circle, then steps, and marks of one pass keep the order in
    // which they were given.
    const std::vector<Annotation> marks { step, box, mark(AnnotationKind::redact, { 0, 0, 0.5, 0.5 }),
        mark(AnnotationKind::highlight, { 0.5, 0.5, 0.25, 0.2 }, "#FFFF00"), circle,
        mark(AnnotationKind::magnifier, { 0, 0, 0.2, 0.2 }), mark(AnnotationKind::spotlight, { 0.5, 0, 0.5, 0.5 }),
        mark(AnnotationKind::image, { 0, 0, 0.2, 0.2 }), mark(AnnotationKind::popOut, { 0, 0, 0.2, 0.2 }), bigStep,
        unnumbered, emptyText };

    // The spotlight is one path of the whole canvas and a rounded hole, and the even-odd rule
    // leaves the hole unfilled. The hole is the frame 100, 0, 100 by 50 grown by 6 pixels, so it
    // may reach past the canvas. Step digits shrink from 30 to 26 for a second digit and turn dark
    // on a white disc.
    const QString expected = QStringLiteral(
        "<path d=\"M0 0L200 0L200 100L0 100ZM94 6C94 -0.63 99.37 -6 106 -6L194 -6C200.63 -6 206 -0.63 206 6L206 44"
        "C206 50.63 200.63 56 194 56L106 56C99.37 56 94 50.63 94 44Z\""
        " fill=\"#000\" fill-opacity=\"0.18\" fill-rule=\"evenodd\"/>\n"
        "<rect x=\"97\" y=\"47\" width=\"56\" height=\"26\" rx=\"4\" fill=\"#ffff00\" fill-opacity=\"0.45\""
        " style=\"mix-blend-mode:multiply\"/>\n"
        "<rect x=\"10\" y=\"10\" width=\"80\" height=\"60\" rx=\"12\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"8\""
        " stroke-linecap=\"round\" stroke-linejoin=\"round\" transform=\"rotate(90 50 40)\"/>\n"
        "<ellipse cx=\"10\" cy=\"10\" rx=\"18.5\" ry=\"18.5\" fill=\"none\" stroke=\"#0000ff\" stroke-width=\"5\""
        " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        "<circle cx=\"50\" cy=\"50\" r=\"30\" fill=\"#ffffff\"/>\n"
        "<circle cx=\"50\" cy=\"50\" r=\"25\" fill=\"#ffffff\"/>\n"
        "<text x=\"50\" y=\"50\" font-family=\"-apple-system, sans-serif\" font-size=\"30\" font-weight=\"700\""
        " text-anchor=\"middle\" dominant-baseline=\"central\" fill=\"#1a1a1a\">3</text>\n"
        "<circle cx=\"150\" cy=\"50\" r=\"30\" fill=\"#ffffff\"/>\n"
        "<circle cx=\"150\" cy=\"50\" r=\"25\" fill=\"#000000\"/>\n"
        "<text x=\"150\" y=\"50\" font-family=\"-apple-system, sans-serif\" font-size=\"26\" font-weight=\"700\""
        " text-anchor=\"middle\" dominant-baseline=\"central\" fill=\"#ffffff\">12</text>\n");
    const QString written = svgElements(marks, 200, 100, 2);
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    EXPECT_TRUE(parsesAsXml(written));
}

TEST(SvgElements, StrokesTakeTheMarksHexColourElseThePalette)
{
    // A hex value that cannot be read falls back to the palette colour and is not copied into the
    // attribute.
    Annotation box = mark(AnnotationKind::box, { 0, 0, 0.5, 0.5 }, "not a colour");
    box.color = AnnotationColor::green;
    EXPECT_TRUE(svgElements({ box }, 100, 100, 1).contains(QStringLiteral(" stroke=\"") + svgColor(paletteColor(AnnotationColor::green)) + u'"'));
    box.colorHex = QStringLiteral("#12AB34");
    EXPECT_TRUE(svgElements({ box }, 100, 100, 1).contains(QStringLiteral(" stroke=\"#12ab34\"")));
}

TEST(SvgElements, PencilIsThePaintersSmoothedCurveInPixels)
{
    Annotation pencil = mark(AnnotationKind::pencil, { 0, 0, 1, 1 }, "#102030");
    // These fractions times 200 and 100 are the pixel points handed to smoothPath below, so (0.5,
    // 0.2) becomes (100, 20).
    pencil.points = std::vector<Point> { { 0.1, 0.1 }, { 0.5, 0.2 }, { 0.9, 0.8 } };
    const QString d = svgPathData(AnnotationRenderer::smoothPath({ { 20, 10 }, { 100, 20 }, { 180, 80 } }));
    EXPECT_EQ(svgElements({ pencil }, 200, 100, 1).toStdString(),
        (QStringLiteral("<path d=\"") + d
            + QStringLiteral("\" fill=\"none\" stroke=\"#102030\" stroke-width=\"4\" stroke-linecap=\"round\""
                             " stroke-linejoin=\"round\"/>\n"))
            .toStdString());
}

TEST(SvgElements, CurvedArrowIsOnePathWithItsHead)
{
    Annotation arrow = mark(AnnotationKind::arrow, { 0, 0, 1, 1 }, "#FF0000");
    // The order is start, end, control point: the curve runs from (0, 0) to (100, 0) and is pulled
    // towards (50, 100). The head is two open strokes, the second reached by moving back to the
    // tip, which is why the path names 100 0 twice. One stroke ends at 100 - 27.3 × cos 33.43° =
    // 77.22 and 27.3 × sin 33.43° = 15.04.
    arrow.points = std::vector<Point> { { 0, 0 }, { 1, 0 }, { 0.5, 1 } };
    arrow.weight = StrokeWeight::large;
    const QString written = svgElements({ arrow }, 100, 100, 1);
    // Head length min(100 / 2, 4.2 × 6.5) = 27.3 along the direction (50, -100) / |…| turned by ±30°.
    EXPECT_EQ(written.toStdString(),
        "<path d=\"M0 0Q50 100 100 0L77.22 15.04M100 0L101.64 27.25\" fill=\"none\" stroke=\"#ff0000\""
        " stroke-width=\"6.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n");
}

TEST(SvgElements, StraightArrowIsTheShaftAndThePaintersHead)
{
    Annotation arrow = mark(AnnotationKind::arrow, { 0, 0, 1, 1 }, "#00FF00");
    arrow.points = std::vector<Point> { { 0.1, 0.1 }, { 0.9, 0.5 } };
    // Takes the head from the painter, so both outputs share one geometry. The 8 is the default
    // stroke of 4 points at scale 2.
    const std::optional<AnnotationRenderer::ArrowHead> head = AnnotationRenderer::arrowHead({ 20, 10 }, { 180, 50 }, 8);
    QString expected;
    if (head) {
        // The shaft stops at the point the painter gives for it, not at the tip, and the filled
        // polygon covers the rest.
        expected = QStringLiteral("<line x1=\"20\" y1=\"10\" x2=\"") + svgNumber(head->shaftEnd.x) + QStringLiteral("\" y2=\"") + svgNumber(head->shaftEnd.y)
            + QStringLiteral("\" fill=\"none\" stroke=\"#00ff00\" stroke-width=\"8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
            + QStringLiteral("<polygon points=\"");
        // Corners are separated by spaces, with none before the first, and x and y by a comma.
        for (size_t i = 0; i < head->corners.size(); ++i)
            expected += (i ? QStringLiteral(" ") : QStringLiteral("")) + svgNumber(head->corners[i].x) + u',' + svgNumber(head->corners[i].y);
        expected += QStringLiteral("\" fill=\"#00ff00\"/>\n");
    }
    EXPECT_EQ(svgElements({ arrow }, 200, 100, 2).toStdString(), expected.toStdString());

    // Too short, or neither two nor three points: nothing.
    arrow.points = std::vector<Point> { { 0.1, 0.1 }, { 0.1, 0.1 } };
    Annotation fourPoints = arrow;
    fourPoints.points = std::vector<Point> { { 0, 0 }, { 1, 1 }, { 0, 1 }, { 1, 0 } };
    Annotation noPoints = arrow;
    noPoints.points.reset();
    // One call takes the three unusable arrows together, so an empty result clears each of them.
    EXPECT_EQ(svgElements({ arrow, fourPoints, noPoints }, 200, 100, 2), QString());
}

TEST(SvgElements, TextLinesShareTheirAttributesOneLineHeightApart)
{
    TextStyle style;
    style.alignment = TextStyle::Alignment::center;
    style.italic = true;
    style.underline = true;
    style.strikethrough = true;
    style.size = 20;
    style.colorHex = QStringLiteral("#336699");
    Annotation text = textMark(QStringLiteral("First line\nSecond"), style);
    text.rotation = 10;
    const double scale = 2;
    const QStringList lines = textElements(svgElements({ text }, 400, 200, scale));
    ASSERT_EQ(lines.size(), 2);

    // A text without a wrap width wraps at nine tenths of the canvas width less 10 points, here
    // 400 / 2 × 0.9 - 10 = 170. Layout and measurement must use the same width as the writer, or
    // the expected positions drift.
    const auto block = TextBlock::layout(*text.text, style, 400 / scale * 0.9 - 10);
    const Size measured = AnnotationRenderer::measureText(*text.text, style, 400 / scale * 0.9 - 10);
    // The text starts 3 points inside the mark, so at scale 2 its left edge is 40 + 6 = 46.
    // Centred lines are anchored half the measured width further on.
    const QString anchor = svgNumber(40 + 3 * scale + measured.width * scale / 2);
    // The mark is 6 points wider and 4 points higher than the measured text, 3 at each side and 2
    // above and below. Its middle is the centre of rotation, and both lines need the same one to
    // turn as a block.
    const QString attributes = QStringLiteral(" font-family=\"-apple-system, 'SF Pro', sans-serif\" font-size=\"40\""
                                              " font-weight=\"%1\" font-style=\"italic\" text-decoration=\"underline line-through\""
                                              " text-anchor=\"middle\" fill=\"#336699\" transform=\"rotate(10 %2 %3)\""
                                              " xml:space=\"preserve\">")
                                   .arg(style.cssWeight())
                                   .arg(svgNumber(40 + (measured.width + 6) * scale / 2),
                                       svgNumber(40 + (measured.height + 4) * scale / 2));
    // In SVG y names the baseline, not the top of the line, so the font's ascent is added to the 2
    // points of padding. The second line lies one line height lower.
    EXPECT_EQ(lines[0].toStdString(),
        (QStringLiteral("<text x=\"") + anchor + QStringLiteral("\" y=\"") + svgNumber(40 + (2 + block->fontAscent()) * scale) + u'"' + attributes
            + QStringLiteral("First line</text>"))
            .toStdString());
    EXPECT_EQ(lines[1].toStdString(),
        (QStringLiteral("<text x=\"") + anchor + QStringLiteral("\" y=\"") + svgNumber(40 + (2 + block->fontLineHeight() + block->fontAscent()) * scale)
            + u'"' + attributes + QStringLiteral("Second</text>"))
            .toStdString());
}

TEST(SvgElements, TextWrapsAtTheMarksWidthAndAlignsItsAnchor)
{
    TextStyle style;
    style.family = QStringLiteral("DejaVu Sans");
    style.alignment = TextStyle::Alignment::right;
    Annotation text = textMark(QStringLiteral("a few words to wrap"), style);
    text.wrapWidth = 60;
    const QStringList lines = textElements(svgElements({ text }, 400, 200, 1));
    EXPECT_EQ(size_t(lines.size()), svgTextLines(*text.text, style, 60).size());
    EXPECT_GT(lines.size(), 1);
    const Size measured = AnnotationRenderer::measureText(*text.text, style, 60);
    for (const QString& line : lines) {
        // Right-aligned lines share the right edge of the measured block as their anchor. The
        // expected value goes through svgNumber because the attribute was rounded to hundredths.
        EXPECT_DOUBLE_EQ(attributeValue(line, QStringLiteral("x")), svgNumber(40 + 3 + measured.width).toDouble());
        EXPECT_TRUE(line.contains(QStringLiteral(" font-family=\"'DejaVu Sans', sans-serif\"")));
        EXPECT_TRUE(line.contains(QStringLiteral(" text-anchor=\"end\"")));
        // Styles that are off leave their attributes out altogether.
        EXPECT_FALSE(line.contains(QStringLiteral("font-style")));
        EXPECT_FALSE(line.contains(QStringLiteral("text-decoration")));
    }
}

TEST(SvgElements, FamilyNamesAndTextsAreEscaped)
{
    TextStyle style;
    // The name is put in single quotes inside a double-quoted attribute. An apostrophe would end
    // the name early, so it is removed, while double quotes and markup are escaped.
    style.family = QStringLiteral("O'Brien & \"Sons\" <Mono>");
    const QStringList lines = textElements(svgElements({ textMark(QStringLiteral("x < y & \"z\""), style) }, 400, 200, 1));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(
        QStringLiteral(" font-family=\"'OBrien &amp; &quot;Sons&quot; &lt;Mono&gt;', sans-serif\"")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(">x &lt; y &amp; &quot;z&quot;</text>")));
}

TEST(SvgElements, ControlCharactersInTextsStillGiveValidXml)
{
    TextStyle style;
    style.family = utf16(u"Bad\u0001Family\uFFFF");
    // XML 1.0 forbids these characters even as numeric references, so escaping cannot save them
    // and they have to be dropped. The line feed is allowed and splits the text, which is why the
    // first element ends at "esc".
    const QString text = utf16(u"bell\u0007 form\u000C feed\u0000 nul\u001B esc\uFFFE\nnext\u000B line <&>");
    const QString written = svgElements({ textMark(text, style) }, 400, 200, 1);
    QString errors;
    EXPECT_TRUE(parsesAsXml(written, &errors)) << errors.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("'BadFamily', sans-serif")));
    const QStringList lines = textElements(written);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(">bell form feed nul esc</text>"))) << lines[0].toStdString();
}
