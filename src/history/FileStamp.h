#pragma once
#include <QString>
#include <cstdint>
#include <optional>

namespace pixoranda {

// A regular file's size and modification time: what tells that a file changed without reading it.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file, not following a link; none for anything else or nothing there.
std::optional<FileStamp> fileStamp(const QString& path);

}
