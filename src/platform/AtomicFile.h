#pragma once
#include <QByteArray>
#include <QString>
#include <expected>

namespace pixoranda {

// Replaces a file's contents all at once: the bytes go to a temporary file in the same folder,
// are flushed to disk, then renamed over the old file. A failure at any step (a full disk, a
// folder that cannot be written, a kill midway) leaves the old file exactly as it was.
namespace AtomicFile {

// The error is a readable sentence that names the path.
std::expected<void, QString> write(const QString& path, const QByteArray& data);

}

}
