#pragma once
#include "export/ExportFormat.h"

#include <QDateTime>
#include <QString>

namespace pixoranda {

// "Screenshot 2025-03-05 at 2.07.09 PM": the name an export gets before the user changes it, in
// local time and always in English.
QString defaultExportName(const QDateTime& date);

// The file name for a name the user typed: trimmed, one image extension of theirs removed, path
// and colon characters replaced, leading dots removed, "Screenshot" when nothing is left, at most
// 200 characters, then the format's extension. Control characters are dropped and the name is cut
// further, at a character boundary, so that with its extension it fits the 255-byte limit Linux
// file systems put on a file name.
QString exportFileName(const QString& name, ExportFormat format);

}
