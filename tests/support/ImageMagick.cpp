/*
 * Has the convert program decode a file to raw RGBA bytes on its standard output and wraps these
 * in a QImage.
 */
#include "support/ImageMagick.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace pixoranda::test {

QImage readByImageMagick(const QString& path, QSize size)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/convert"), { path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("RGBA:-") });
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QByteArray bytes = process.readAllStandardOutput();
    // The raw output has no header, so its length is the only check on the size: 4 by 2 pixels
    // must give 32 bytes.
    if (bytes.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    const QImage straight(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(), size.width() * 4,
        QImage::Format_RGBA8888);
    // The image above only borrows the bytes; converting makes a copy that outlives them.
    return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}
