/*
 * Holds the desktop entry to its promise: each MIME type it lists must open as a Capture with the
 * right size and colours. The types are read from the entry itself, so a type added there is
 * tested without a change here, provided PictureFiles can write a fixture for it.
 */
#include "model/Capture.h"
#include "support/PictureFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::PictureFiles;

namespace {

// The MIME types the desktop entry offers Pixoranda for.
QStringList desktopEntryMimeTypes()
{
    QFile entry(QStringLiteral(PIXORANDA_SOURCE_DIR "/scripts/pixoranda.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    // With the multiline option ^ and $ match at each line, not just at the ends of the text.
    // Skipping empty parts drops the piece after a closing semicolon.
    const QRegularExpression line(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry.readAll())).captured(1).split(u';', Qt::SkipEmptyParts);
}

}

TEST(OpeningPictures, EveryTypeTheDesktopEntryOffersOpens)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/every-type");
    QDir().mkpath(folder);
    const QImage picture = PictureFiles::quadrants(96, 64);
    const QStringList types = desktopEntryMimeTypes();
    // An unreadable entry or a missing MimeType line gives an empty list, with which the loop
    // below would pass without testing anything.
    ASSERT_GE(types.size(), 10);
    for (const QString& type : types) {
        const QString path = folder + QStringLiteral("/picture.") + type.section(u'/', 1);
        ASSERT_TRUE(PictureFiles::write(path, type, picture)) << "no fixture for " << type.toStdString();
        const std::optional<Capture> capture = Capture::fromImageFile(path);
        ASSERT_TRUE(capture) << type.toStdString();
        EXPECT_EQ(capture->image.size(), picture.size()) << type.toStdString();
        // Lossy formats stay close to the flat colours in the middle of each quadrant.
        for (const QPoint probe : { QPoint(24, 16), QPoint(72, 16), QPoint(24, 48), QPoint(72, 48) }) {
            const QColor expected = PictureFiles::expectedAt(picture.size(), probe);
            const QColor got = capture->image.pixelColor(probe);
            // The channel that is furthest off decides: expected (200, 10, 10) and got (190, 12,
            // 10) differ by 10, which is within the 16 allowed.
            const int difference = std::max({ std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                std::abs(got.blue() - expected.blue()) });
            EXPECT_LE(difference, 16) << type.toStdString() << " at " << probe.x() << "," << probe.y() << ": "
                                      << got.name().toStdString() << " for " << expected.name().toStdString();
        }
    }
}
