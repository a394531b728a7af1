#pragma once
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

namespace pixoranda::HeifImageDecoder {

// The primary picture of a HEIC or HEIF file (libheif), upright (its rotation and mirroring
// applied), in premultiplied ARGB with its colour profile attached. Absent when it cannot be
// decoded, or when the decode would hold more than `byteLimit` bytes at its peak: libheif's own
// pixels and the picture they are copied into, 8 bytes a pixel.
std::optional<QImage> decode(std::span<const uint8_t> bytes, qint64 byteLimit);

}
