#pragma once
#include <QString>
#include <algorithm>
#include <cstdint>
#include <expected>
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

// Which folder stands at a path: another one put there (an empty mount point while its disk is
// away, a folder made afresh) has another device or inode.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// A folder read to its end: which folder it was, and its regular files (links left out) whose
// names were wanted, with their stamps, in no particular order.
struct FolderListing {
    FolderIdentity folder;
    std::vector<std::pair<QString, FileStamp>> files;
};
using ListFolder = std::function<std::expected<FolderListing, int>(const QString& folder, const std::function<bool(const QString&)>& wanted)>;

// One read of the folder and one look at each file wanted; the errno when the folder cannot be
// opened or read to its end, so that a folder away is never taken for an empty one.
std::expected<FolderListing, int> regularFilesIn(const QString& folder, const std::function<bool(const QString&)>& wanted);

}
