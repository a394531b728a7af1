#pragma once
#include "support/FakeAXTree.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace pixoranda::test {

// An element tree recorded from a real application (see tests/mobile/recorder), loaded into a
// fake tree: the application of process `pid`, its windows, and every element with its role,
// texts, frame, address and children as recorded.
struct RecordedTree {
    FakeAXTree tree;
    AXElement application = 0;
    std::vector<AXElement> windows;

    // None when the file cannot be read or is not a recording.
    static std::optional<RecordedTree> load(const QString& path, std::int32_t pid);
};

}
