/*
 * Compares pictures pixel by pixel and, on top of that count, checks a rendering against a stored
 * fixture or rewrites the fixture.
 */
#include "support/GoldenImage.h"

#include "support/TestEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pixoranda::test {

int differingPixels(const QImage& first, const QImage& second, int tolerance)
{
    if (first.size() != second.size())
        return std::max(first.width() * first.height(), second.width() * second.height());
    // One shared 32-bit format lets the rows be read as QRgb, and premultiplying makes fully
    // transparent pixels equal whatever colour they carried.
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The worst channel decides: with tolerance 3, reds of 10 and 13 match, while 10 and
            // 14 count as one differing pixel.
            const int d = std::max({ std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x])) });
            count += d > tolerance ? 1 : 0;
        }
    }
    return count;
}

void compareWithGolden(const QImage& rendered, const QString& name)
{
    const QString path = fixturePath(name);
    if (qEnvironmentVariableIsSet("PIXORANDA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(rendered.save(path));
        // The skip, like a failed ASSERT, returns from this function only; the calling test
        // carries on after it.
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(golden.isNull()) << path.toStdString();
    ASSERT_EQ(rendered.size(), golden.size());
    // Integer division rounds the allowance down: 200 by 100 pixels may differ in 20, and a
    // picture under 1000 pixels in none.
    EXPECT_LE(differingPixels(rendered, golden, 3), rendered.width() * rendered.height() / 1000)
        << "rendered differs from " << path.toStdString();
}

}
