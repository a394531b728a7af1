#pragma once
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace pixoranda {

// A regular file's size and times: what tells that a file changed without reading it.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    // When the entry last changed (st_ctime): set by the system when the file is made, written,
    // copied or moved in, and never carried over from elsewhere as a modification time can be.
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;

    // The later of the two times: a modification time set ahead of the clock counts as it says.
    std::int64_t latestChange() const { return std::max(modified, changed); }
};

// The stamp of a regular file, not following a link; none for anything else or nothing there.
std::optional<FileStamp> fileStamp(const QString& path);

}
