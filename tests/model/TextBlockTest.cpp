#include "model/TextBlock.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <initializer_list>
#include <thread>

using namespace pixoranda;

namespace {

// The smallest rectangle holding every pixel with some ink.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) > 0)
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

QImage drawn(const TextBlock& block, Point at, double scale, QSize size = { 800, 400 })
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    block.draw(painter, at, Color { 0, 0, 0 }, scale);
    painter.end();
    return image;
}

const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog again and again");

}

TEST(TextBlock, BreaksAtLineBreaksOfEveryKind)
{
    const TextStyle style;
    struct Case { QString text; QStringList lines; };
    for (const auto& [text, lines] : std::initializer_list<Case> {
             { QStringLiteral("one"), { "one" } },
             { QStringLiteral("one\ntwo"), { "one", "two" } },
             { QStringLiteral("one\r\ntwo"), { "one", "two" } },
             { QStringLiteral("one\rtwo\u2029three"), { "one", "two", "three" } },
             { QStringLiteral("one\n\ntwo"), { "one", "", "two" } },
             { QStringLiteral("one\n"), { "one", "" } },
         }) {
        QStringList got;
        for (const TextBlock::Line& line : TextBlock::layout(text, style, 500)->lines())
            got.append(line.text);
        EXPECT_EQ(got, lines) << text.toStdString();
    }
}

TEST(TextBlock, WrapsWithinTheLimit)
{
    const auto block = TextBlock::layout(sentence, TextStyle(), 120);
    ASSERT_GT(block->lines().size(), 3u);
    double y = 0;
    for (const TextBlock::Line& line : block->lines()) {
        EXPECT_LE(line.textRect.width(), 120) << line.text.toStdString();
        EXPECT_DOUBLE_EQ(line.y, y);
        y += line.height;
    }
    EXPECT_DOUBLE_EQ(block->size().height, y);
    EXPECT_LE(block->size().width, 120);
    // a word longer than the limit breaks inside the word
    const auto narrow = TextBlock::layout(QStringLiteral("Incomprehensibilities"), TextStyle(), 40);
    EXPECT_GT(narrow->lines().size(), 1u);
    EXPECT_EQ(TextBlock::layout(sentence, TextStyle(), std::nan(""))->lines().size(), 1u);
}

TEST(TextBlock, MeasuresAsTextMarksAre)
{
    const TextStyle style;
    const Size one = TextBlock::measure(QStringLiteral("Hello"), style, 400);
    EXPECT_EQ(one.width, std::ceil(one.width));
    EXPECT_EQ(one.height, std::ceil(one.height));
    EXPECT_GT(one.width, 20);
    EXPECT_EQ(TextBlock::measure(QString(), style, 400), TextBlock::measure(QStringLiteral(" "), style, 400));
    const Size twoLines = TextBlock::measure(QStringLiteral("Hello\n"), style, 400);
    EXPECT_EQ(twoLines.width, one.width);
    EXPECT_NEAR(twoLines.height, 2 * one.height, 1);

    TextStyle big = style;
    big.size = 30;
    EXPECT_NEAR(TextBlock::measure(QStringLiteral("Hello"), big, 400).width, 2 * one.width, 2);
    TextStyle centred = style;
    centred.alignment = TextStyle::Alignment::center;
    EXPECT_EQ(TextBlock::measure(sentence, centred, 150), TextBlock::measure(sentence, style, 150));
}

TEST(TextBlock, AlignsLinesWithinTheLimit)
{
    TextStyle style;
    for (const auto& [alignment, expectedX] : std::initializer_list<std::pair<TextStyle::Alignment, double>> {
             { TextStyle::Alignment::left, 0 }, { TextStyle::Alignment::center, 0.5 }, { TextStyle::Alignment::right, 1 } }) {
        style.alignment = alignment;
        const auto block = TextBlock::layout(QStringLiteral("Short"), style, 300);
        const Rect line = block->lines().front().textRect;
        EXPECT_NEAR(line.minX(), (300 - line.width()) * expectedX, 0.5);
    }
}

TEST(TextBlock, IsMemoisedByTextStyleAndWidth)
{
    const auto a = TextBlock::layout(QStringLiteral("memo"), TextStyle(), 200);
    EXPECT_EQ(TextBlock::layout(QStringLiteral("memo"), TextStyle(), 200), a);
    EXPECT_NE(TextBlock::layout(QStringLiteral("memo"), TextStyle(), 201), a);
    TextStyle italic;
    italic.italic = true;
    EXPECT_NE(TextBlock::layout(QStringLiteral("memo"), italic, 200), a);
    EXPECT_GT(TextBlock::memoSize(), 0u);
}

TEST(TextBlock, DrawsInsideTheBoxItMeasures)
{
    TextStyle style;
    style.underline = true;
    for (double scale : { 1.0, 2.0, 3.0 }) {
        const auto block = TextBlock::layout(sentence, style, 160);
        const Point at { 20, 10 };
        const QRect ink = inkBounds(drawn(*block, at, scale));
        ASSERT_FALSE(ink.isNull()) << scale;
        const QRectF box(at.x, at.y, block->size().width * scale, block->size().height * scale);
        EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(QRectF(ink))) << scale;
        // the text fills its box: the ink reaches close to its far edges
        EXPECT_GT(ink.right(), box.right() - 4 * scale) << scale;
        EXPECT_GT(ink.bottom(), box.bottom() - 8 * scale) << scale;
    }
}

TEST(TextBlock, RightAlignedTextDrawsAtTheFarEdgeOfTheLimit)
{
    TextStyle style;
    style.alignment = TextStyle::Alignment::right;
    const auto block = TextBlock::layout(QStringLiteral("Right"), style, 300);
    const QRect ink = inkBounds(drawn(*block, { 0, 0 }, 2));
    EXPECT_NEAR(ink.right(), 600, 4);
    EXPECT_GT(ink.left(), 400);
}

TEST(TextBlock, WorksFromManyThreadsAtOnce)
{
    TextStyle style;
    style.family = QStringLiteral("DejaVu Sans");
    style.weight = QStringLiteral("Book");
    std::vector<QString> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(QStringLiteral("Thread text %1 %2").arg(i).arg(sentence.left(i)));
    std::vector<Size> expected;
    for (const QString& text : texts)
        expected.push_back(TextBlock::measure(text, style, 90 + texts.size()));

    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < texts.size(); ++i) {
                const size_t k = (i + size_t(t) * 5) % texts.size();
                if (TextBlock::measure(texts[k], style, 90 + texts.size()) != expected[k])
                    ++mismatches;
                const auto block = TextBlock::layout(texts[k] + QString::number(t), style, 120);
                if (inkBounds(drawn(*block, { 0, 0 }, 1, { 200, 200 })).isNull())
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
