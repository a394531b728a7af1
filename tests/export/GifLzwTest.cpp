#include "export/GifLzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace pixoranda;

namespace {

// A GIF of one image around the image data, with a grey table of 2^codeSize colours.
QByteArray gifAround(const QByteArray& imageData, int width, int height, int codeSize)
{
    QByteArray gif("GIF87a");
    const auto appendShort = [&](int value) {
        gif.append(char(value & 0xff));
        gif.append(char(value >> 8));
    };
    appendShort(width);
    appendShort(height);
    gif.append(char(0x80 | (7 << 4) | (codeSize - 1)));
    gif.append(2, char(0));
    for (int i = 0; i < (1 << codeSize); ++i)
        gif.append(3, char(i));
    gif.append(char(0x2c));
    appendShort(0);
    appendShort(0);
    appendShort(width);
    appendShort(height);
    gif.append(char(0));
    gif.append(imageData);
    gif.append(char(0x3b));
    return gif;
}

struct Reader {
    const QByteArray* data;
    qsizetype at = 0;
};

int readFromMemory(GifFileType* file, GifByteType* into, int length)
{
    auto* reader = static_cast<Reader*>(file->UserData);
    const int count = int(std::min<qsizetype>(length, reader->data->size() - reader->at));
    std::memcpy(into, reader->data->constData() + reader->at, size_t(count));
    reader->at += count;
    return count;
}

// The indexes giflib's decoder reads from the file; empty when it fails.
std::vector<uchar> decodedIndexes(const QByteArray& gif)
{
    Reader reader { &gif };
    int error = 0;
    GifFileType* file = DGifOpen(&reader, readFromMemory, &error);
    if (!file)
        return {};
    std::vector<uchar> indexes;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
        const SavedImage& image = file->SavedImages[0];
        indexes.assign(image.RasterBits, image.RasterBits + qsizetype(image.ImageDesc.Width) * image.ImageDesc.Height);
    }
    DGifCloseFile(file, &error);
    return indexes;
}

std::vector<uchar> randomIndexes(qsizetype count, int codeSize, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uchar> indexes(static_cast<size_t>(count));
    for (uchar& index : indexes)
        index = uchar(random() % (1u << codeSize));
    return indexes;
}

}

// giflib's decoder reads back every index: noise, which fills the string table every few thousand
// codes; one colour, whose strings grow long and push the codes to 12 bits; repeating ramps; the
// smallest code size; a single pixel. The pictures of two million indexes and more are cut into
// runs compressed apart, so the joins between runs are read too.
TEST(GifLzw, GiflibReadsBackEveryIndex)
{
    struct Case {
        std::string name;
        int width;
        int height;
        int codeSize;
        std::vector<uchar> indexes;
    };
    std::vector<Case> cases;
    cases.push_back({ "noise", 1500, 1500, 8, randomIndexes(1500 * 1500, 8, 1) });
    cases.push_back({ "one colour", 2100, 1500, 8, std::vector<uchar>(2100 * 1500, 7) });
    std::vector<uchar> ramps(size_t(1501) * 2200);
    for (size_t i = 0; i < ramps.size(); ++i)
        ramps[i] = uchar((i % 1501 + i / 1501 / 8) % 256);
    cases.push_back({ "ramps", 1501, 2200, 8, ramps });
    cases.push_back({ "thirty-two colours", 2048, 1600, 5, randomIndexes(2048 * 1600, 5, 5) });
    cases.push_back({ "four colours", 513, 257, 2, randomIndexes(513 * 257, 2, 2) });
    cases.push_back({ "two colours of a table of two", 300, 301, 2, randomIndexes(300 * 301, 1, 3) });
    cases.push_back({ "one pixel", 1, 1, 8, { 200 } });
    for (const Case& c : cases) {
        const QByteArray data = GifLzw::imageData(c.indexes.data(), qsizetype(c.indexes.size()), c.codeSize);
        ASSERT_EQ(data.front(), char(c.codeSize)) << c.name;
        ASSERT_EQ(data.back(), char(0)) << c.name;
        EXPECT_EQ(decodedIndexes(gifAround(data, c.width, c.height, c.codeSize)), c.indexes) << c.name;
    }
}

// Cutting the indexes into runs costs little: one colour compresses to a small fraction of its
// pixels, and noise of 256 colours stays within a few percent of a byte per pixel.
TEST(GifLzw, RunsCostLittleSpace)
{
    const std::vector<uchar> flat(4000000, 3);
    EXPECT_LT(GifLzw::imageData(flat.data(), qsizetype(flat.size()), 8).size(), 40000);
    const std::vector<uchar> noise = randomIndexes(1000000, 8, 6);
    EXPECT_LT(GifLzw::imageData(noise.data(), qsizetype(noise.size()), 8).size(), 1500000);
}
