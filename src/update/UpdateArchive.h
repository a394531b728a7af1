#pragma once
#include <QString>
#include <cstdint>
#include <expected>

namespace pixoranda {

// The zip archive of a release: the install folder's tree. Only plain files and folders under
// relative names are accepted, so that unpacking cannot write outside its target.
namespace UpdateArchive {

constexpr std::int64_t maximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;

// Why the archive is refused: an absolute or ".." name, a link, a device or other special entry,
// or more than maximumUnpackedBytes in all.
std::expected<void, QString> check(const QString& archivePath);
// Checks, then writes the tree into `folder` (which must not exist yet); executable bits are kept.
std::expected<void, QString> unpack(const QString& archivePath, const QString& folder);

}

}
