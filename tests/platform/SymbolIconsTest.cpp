/*
 * Renders SymbolIcons pixmaps and counts their opaque pixels, which tells a glyph from an empty
 * picture or a filled square. The first test covers known names, their colour and an unknown name;
 * the second sets up a temporary icon theme to see which symbols give way to it. Qt keeps the
 * theme name and search paths for the whole process, so the second test puts them back at its end.
 */
#include "platform/SymbolIcons.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(SymbolIcons, EveryNamedSymbolDrawsInItsColourAndUnknownNamesDrawNothing)
{
    for (const char* name : { "checkmark", "plus", "sparkle", "lock.shield", "arrow.clockwise", "info.circle",
             "rectangle.dashed", "cursorarrow.rays", "chevron.left", "chevron.right", "photo.on.rectangle.angled",
             "exclamationmark.circle.fill", "xmark", "hand.draw", "cursorarrow", "arrow.up.right", "arrow.turn.up.right",
             "rectangle", "circle", "highlighter", "light.max", "square.on.square.dashed", "1.circle", "textformat", "eye.slash",
             "plus.magnifyingglass", "pencil", "photo.badge.plus", "chevron.down", "arrow.uturn.backward", "arrow.uturn.forward",
             "doc.on.doc", "square.and.arrow.down", "ellipsis", "checkmark.circle", "exclamationmark.triangle",
             "trash", "square.2.layers.3d.bottom.filled", "square.2.layers.3d.top.filled" }) {
        ASSERT_TRUE(SymbolIcons::contains(QString::fromLatin1(name))) << name;
        const QImage image = SymbolIcons::pixmap(QString::fromLatin1(name), 24, 2, QColor(217, 119, 87)).toImage();
        // 24 logical pixels at a device pixel ratio of 2 make an image of 48 pixels a side.
        ASSERT_EQ(image.size(), QSize(48, 48)) << name;
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                // Only fully opaque pixels are compared: smoothed edges are partly transparent,
                // and their premultiplied colour may not convert back exactly.
                if (pixel.alpha() == 255) {
                    ++covered;
                    EXPECT_EQ(pixel.rgb(), QColor(217, 119, 87).rgb()) << name;
                }
            }
        EXPECT_GT(covered, 40) << name;
        EXPECT_LT(covered, 48 * 48 / 2) << name; // a symbol, not a filled square
    }
    EXPECT_FALSE(SymbolIcons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcons::svg(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), 24, 1, Qt::black).isNull());

    // Painting an unknown name must leave the canvas as transparent as it was filled, so the
    // centre pixel still reads 0.
    QImage canvas(30, 30, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SymbolIcons::paint(painter, QRectF(0, 0, 30, 30), QStringLiteral("no.such.symbol"), Qt::black);
    painter.end();
    EXPECT_EQ(canvas.pixel(15, 15), 0u);
}

TEST(SymbolIcons, AnActionSymbolTakesTheThemesIconWhenItHasOne)
{
    // A theme whose undo icon is a filled square, unlike our arrow.
    QTemporaryDir themes;
    // The folders come first, since opening a QFile for writing doesn't create missing parents.
    QDir(themes.path()).mkpath(QStringLiteral("Plain/scalable/actions"));
    QFile index(themes.filePath(QStringLiteral("Plain/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Qt learns a theme's folders from index.theme; the range from MinSize 8 to MaxSize 512 takes
    // in the 37 drawn below.
    index.write("[Icon Theme]\nName=Plain\nDirectories=scalable/actions\n\n[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    QFile undo(themes.filePath(QStringLiteral("Plain/scalable/actions/edit-undo-symbolic.svg")));
    ASSERT_TRUE(undo.open(QIODevice::WriteOnly));
    undo.write("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' fill='#000'/></svg>");
    // Closed so that the buffered bytes are in the file before the icon loader reads it.
    undo.close();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    const QString nameBefore = QIcon::themeName();
    QIcon::setThemeSearchPaths({ themes.path() });
    QIcon::setThemeName(QStringLiteral("Plain"));

    auto coverage = [](const QString& name) {
        // A size no other test draws at, so the cache has no earlier picture of it.
        const QImage image = SymbolIcons::pixmap(name, 37, 1, Qt::red).toImage();
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) == 255;
        // At ratio 1 the picture is 37 × 37, so the share is taken of 1369 pixels.
        return double(covered) / (37 * 37);
    };
    EXPECT_GT(coverage(QStringLiteral("arrow.uturn.backward")), 0.9) << "the theme's square";
    EXPECT_LT(coverage(QStringLiteral("arrow.uturn.forward")), 0.5) << "ours: the theme has no redo";
    EXPECT_LT(coverage(QStringLiteral("rectangle")), 0.5) << "tool glyphs are always ours";

    QIcon::setThemeName(nameBefore);
    QIcon::setThemeSearchPaths(pathsBefore);
}
