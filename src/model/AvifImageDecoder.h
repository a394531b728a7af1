#pragma once
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

namespace pixoranda::AvifImageDecoder {

// The primary picture of an AVIF file (libavif), upright (its rotation and mirroring applied), in
// premultiplied ARGB with its colour profile attached. Absent when it cannot be decoded, or when
// the decode would hold more than `byteLimit` bytes at its peak: the decoded planes, the picture
// they are converted into, and its turned copy when the file asks for one.
std::optional<QImage> decode(std::span<const uint8_t> bytes, qint64 byteLimit);

}
