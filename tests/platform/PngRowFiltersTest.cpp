#include "platform/PngRowFilters.h"

#include <QColor>
#include <QRandomGenerator>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace pixoranda;
using namespace pixoranda::PngRowFilters;

namespace {

// The filters as the PNG format defines them, one byte at a time.
int predictor(Filter filter, int a, int b, int c)
{
    switch (filter) {
    case sub:
        return a;
    case up:
        return b;
    case average:
        return (a + b) / 2;
    case paeth: {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    case none:
        break;
    }
    return 0;
}

std::vector<uchar> defined(Filter filter, const std::vector<uchar>& row, const std::vector<uchar>* above, int bpp)
{
    std::vector<uchar> out(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int b = above ? (*above)[i] : 0;
        const int c = above && i >= size_t(bpp) ? (*above)[i - bpp] : 0;
        out[i] = uchar(row[i] - predictor(filter, a, b, c));
    }
    return out;
}

unsigned long cost(const std::vector<uchar>& bytes)
{
    unsigned long sum = 0;
    for (const uchar v : bytes)
        sum += unsigned(std::abs(int(int8_t(v))));
    return sum;
}

// The filter the writer must choose: the cheapest, earlier ones winning ties, Average and Paeth
// only for rows that None, Sub and Up leave busy.
std::vector<uchar> expectedRow(const std::vector<uchar>& row, const std::vector<uchar>* above, int bpp)
{
    Filter best = none;
    unsigned long bestCost = cost(row);
    const auto consider = [&](Filter filter) {
        if (const unsigned long c = cost(defined(filter, row, above, bpp)); c < bestCost) {
            bestCost = c;
            best = filter;
        }
    };
    consider(sub);
    if (above)
        consider(up);
    if (above && bestCost > row.size() / 4) {
        consider(average);
        consider(paeth);
    }
    std::vector<uchar> out { uchar(best) };
    const std::vector<uchar> bytes = best == none ? row : defined(best, row, above, bpp);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}

// Rows of every length around the 16-byte steps, with and without a row above, flat, smooth and
// noisy, give the filter and the bytes of the definition.
TEST(PngRowFilters, EachRowGetsTheDefinedFilterAndBytes)
{
    QRandomGenerator random(7);
    std::map<Filter, int> chosen;
    for (const int bpp : { 3, 4 })
        for (int length = 1; length <= 70; ++length)
            for (const int look : { 0, 1, 2, 3 }) {
                std::vector<uchar> above(static_cast<size_t>(length)), row(static_cast<size_t>(length));
                for (int i = 0; i < length; ++i) {
                    // 0: noise; 1: a smooth ramp; 2: one colour; 3: a ramp with a little noise.
                    above[size_t(i)] = uchar(look == 0 ? random.bounded(256) : look == 2 ? 90 : i * 3 + random.bounded(look));
                    row[size_t(i)] = uchar(look == 0 ? random.bounded(256) : look == 2 ? 90 : i * 3 + 5 + random.bounded(look * 2));
                }
                Candidates scratch;
                scratch.prepare(length);
                for (const bool first : { true, false }) {
                    std::vector<uchar> out(static_cast<size_t>(length) + 1);
                    filterRow(row.data(), first ? nullptr : above.data(), length, bpp, scratch, out.data());
                    ASSERT_EQ(out, expectedRow(row, first ? nullptr : &above, bpp))
                        << "bpp " << bpp << ", length " << length << ", look " << look << (first ? ", first row" : "");
                    ++chosen[Filter(out[0])];
                }
                std::vector<uchar> left(static_cast<size_t>(length));
                subtractLeft(row.data(), length, bpp, left.data());
                ASSERT_EQ(left, defined(sub, row, nullptr, bpp)) << "bpp " << bpp << ", length " << length;
            }
    EXPECT_EQ(chosen.size(), 5u) << "every filter is chosen somewhere";
}

// Pixels become R, G, B (A) samples, translucent premultiplied ones unpremultiplied, wherever they
// fall among the pixels taken four at a time.
TEST(PngRowFilters, PixelsBecomeStraightSamples)
{
    std::vector<QRgb> pixels;
    for (int i = 0; i < 11; ++i)
        pixels.push_back(qRgba(10 * i, 200 - i, 7 * i, 255));
    for (const int translucent : { 0, 5, 10 })
        pixels[size_t(translucent)] = qPremultiply(qRgba(200, 100, 50, 128));
    for (const bool premultiplied : { true, false })
        for (const bool alpha : { true, false }) {
            const int channels = alpha ? 4 : 3;
            std::vector<uchar> out(pixels.size() * size_t(channels));
            convertRow(pixels.data(), int(pixels.size()), alpha, premultiplied, out.data());
            for (size_t i = 0; i < pixels.size(); ++i) {
                const QRgb p = premultiplied && alpha ? qUnpremultiply(pixels[i]) : pixels[i];
                const std::vector<uchar> expected = alpha
                    ? std::vector<uchar> { uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)), uchar(qAlpha(p)) }
                    : std::vector<uchar> { uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)) };
                EXPECT_EQ(std::vector<uchar>(out.begin() + long(i) * channels, out.begin() + long(i + 1) * channels), expected)
                    << "pixel " << i << (premultiplied ? " premultiplied" : " straight") << (alpha ? " RGBA" : " RGB");
            }
        }
}
