#pragma once
// What the export sheet shows that follows from the model's state alone: the size the file will
// have, the labels of the scale segments, tiles and folder entries, and the size line. Plain
// functions, so that every figure the sheet prints is tested without a widget.
#include "export/ExportOptions.h"

#include <QSize>
#include <QSizeF>
#include <QString>

namespace pixoranda::ExportSheetValues {

// The output reduced as encodeExport reduces it at 1× (none at Retina or at a density of 1 or less),
// each side rounded half away from zero.
QSize shownSize(QSizeF outputPixels, const ExportOptions& options, double density);

// "1×" and, for Retina, "2× Retina" (the density rounded half away from zero) or "Full size" for a
// density of at most 1.
QString oneTimesLabel();
QString retinaLabel(double density);

// The quality's whole part and "%": 99.6 reads 99%.
QString qualityText(double quality);

// The raw value in upper case, "WebP" for webp.
QString tileName(ExportFormat format);
// What a tile for a format this system cannot write says, and its tooltip.
QString unavailableCaption();
QString unavailableTooltip(ExportFormat format);

// The menu entry of a folder; the entry for other reads as the chosen folder's name while other is
// the current folder and has a path, else "Other…".
QString folderEntry(ExportFolder folder, const ExportOptions& options);

// "3000 × 2000 px · 1.2 MB · best for UI".
QString sizeLine(QSize shown, const QString& fileSize, ExportFormat format);

// A byte count in the file style: decimal units ("512 bytes", "34.6 kB", "1.2 MB").
QString fileSizeText(qint64 bytes);

inline const QString estimating = QStringLiteral("…");
inline const QString cannotEncode = QStringLiteral("can't encode");

}
