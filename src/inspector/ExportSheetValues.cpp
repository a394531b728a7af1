/*
 * Turns the export options, the density and the encoder's figures into the sizes and texts that
 * the sheet prints. The functions keep no state and can be called in any order; tileName also
 * feeds the tooltip, and the results of shownSize and fileSizeText fit the arguments of sizeLine.
 * Labels are fixed English, while byte counts follow the default locale.
 */
#include "inspector/ExportSheetValues.h"

#include "export/ExportEncoder.h"

#include <QDir>
#include <QLocale>
#include <cmath>

namespace pixoranda::ExportSheetValues {

QSize shownSize(QSizeF outputPixels, const ExportOptions& options, double density)
{
    // Without a resample factor the size is only rounded. A factor of 0.5 turns 3001 × 2001 into
    // 1501 × 1001.
    const double factor = exportDensity(options, density).resampleFactor.value_or(1);
    return QSize(int(std::round(outputPixels.width() * factor)), int(std::round(outputPixels.height() * factor)));
}

QString oneTimesLabel()
{
    return QStringLiteral("1×");
}

QString retinaLabel(double density)
{
    // The negated test also catches a NaN density, which lround could not convert.
    if (!(density > 1))
        return QStringLiteral("Full size");
    return QString::number(std::lround(density)) + QStringLiteral("× Retina");
}

QString qualityText(double quality)
{
    // NaN and infinity become 0 first, because casting them to an integer is undefined.
    const double whole = std::isfinite(quality) ? std::trunc(quality) : 0;
    return QString::number(qint64(whole)) + QStringLiteral("%");
}

QString tileName(ExportFormat format)
{
    if (format == ExportFormat::webp)
        return QStringLiteral("WebP");
    return QString::fromLatin1(rawValue(format)).toUpper();
}

QString unavailableCaption()
{
    return QStringLiteral("Not on this system");
}

QString unavailableTooltip(ExportFormat format)
{
    return QStringLiteral("This system can't write ") + tileName(format) + QStringLiteral(" files without an extra library");
}

QString folderEntry(ExportFolder folder, const ExportOptions& options)
{
    switch (folder) {
    case ExportFolder::desktop:
        return QStringLiteral("Desktop");
    case ExportFolder::downloads:
        return QStringLiteral("Downloads");
    case ExportFolder::documents:
        return QStringLiteral("Documents");
    case ExportFolder::pictures:
        return QStringLiteral("Pictures");
    case ExportFolder::other:
        break;
    }
    if (options.folder == ExportFolder::other && options.otherFolderPath && !options.otherFolderPath->isEmpty()) {
        const QString name = QDir(*options.otherFolderPath).dirName();
        // A root directory has no name, so its path is shown instead.
        return name.isEmpty() ? *options.otherFolderPath : name;
    }
    return QStringLiteral("Other…");
}

QString sizeLine(QSize shown, const QString& fileSize, ExportFormat format)
{
    // The last two texts go in with one call, so a percent sign in the first is not taken for a
    // placeholder.
    return QStringLiteral("%1 × %2 px · %3 · %4").arg(shown.width()).arg(shown.height()).arg(fileSize, note(format));
}

QString fileSizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}
