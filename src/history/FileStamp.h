#pragma once
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// The regular files directly in a folder (links left out) whose names are `wanted`, with their
// stamps, in no particular order: one read of the folder and one look at each file wanted. Empty
// when the folder cannot be read.
std::vector<std::pair<QString, FileStamp>> regularFilesIn(const QString& folder, const std::function<bool(const QString&)>& wanted);

}
