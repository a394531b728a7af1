// The call log's writer on a file of a temporary folder: whatever is recorded reaches the disk,
// also when the writer goes at once, as it does when the application quits.
#include "mcp/MCPCallLogWriter.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace pixoranda;

namespace {

// The real atomic write behind a gate that can hold the first write until the test lets it go,
// and a record of what was written.
struct GatedWrites {
    bool holdFirst = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::vector<Json> written;

    // The returned function keeps a pointer to this object, so the object must outlive a writer
    // that holds it. It returns nothing because a failed ASSERT_TRUE leaves by a plain return, and
    // such a write is then missing from `written`.
    MCPCallLogWriter::WriteFile writeFile()
    {
        return [this](const QString& path, const QByteArray& bytes) {
            std::unique_lock lock(mutex);
            // Only the first write stops here, since `entered` stays true afterwards. The wait
            // gives up the mutex while it sleeps, which lets waitUntilEntered and release take it.
            if (holdFirst && !entered) {
                entered = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
            ASSERT_TRUE(AtomicFile::write(path, bytes, 0600));
            written.push_back(Json::parse(bytes.toStdString()));
        };
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

Json call(int number) { return Json { { "name", "call-" + std::to_string(number) }, { "arguments", Json::object() } }; }

// A file that can't be opened gives no value, so comparing it with a call fails the check without
// an exception.
std::optional<Json> readLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Json::parse(file.readAll().toStdString());
}

}

TEST(MCPCallLogWriter, TheLastCallRecordedIsOnDiskOnceTheWriterIsGone)
{
    struct Case {
        const char* name;
        bool holdFirstWrite;
        std::function<void(MCPCallLogWriter&, const QString&, GatedWrites&)> record;
        // Number of the last call recorded. Calls are numbered from 1, so it is also their count
        // and the upper limit for the writes: last = 3 allows one to three.
        int last;
    };
    const Case cases[] = {
        { "one call", false, [](MCPCallLogWriter& writer, const QString& path, GatedWrites&) { writer.record(path, call(1)); }, 1 },
        { "two within the coalescing window", false,
            [](MCPCallLogWriter& writer, const QString& path, GatedWrites&) {
                writer.record(path, call(1));
                writer.flush(); // the next write waits out the interval
                writer.record(path, call(2));
                // Replaces call 2 if that is still waiting, so call 2 may never be written; only
                // call 3 has to survive.
                writer.record(path, call(3));
            },
            3 },
        { "flushed at any time, then one more", false,
            [](MCPCallLogWriter& writer, const QString& path, GatedWrites&) {
                writer.flush(); // nothing recorded yet
                writer.flush();
                EXPECT_FALSE(QFile::exists(path));
                writer.record(path, call(1));
                writer.flush();
                EXPECT_EQ(readLog(path), call(1)) << "on disk once flush returns";
                writer.record(path, call(2));
            },
            2 },
        { "one during a write", true,
            [](MCPCallLogWriter& writer, const QString& path, GatedWrites& writes) {
                writer.record(path, call(1));
                // Makes sure call 1 is already being written when call 2 arrives; otherwise the
                // two could merge before any write began.
                writes.waitUntilEntered();
                writer.record(path, call(2));
                // Nothing else opens the gate, so the first write would still be blocked when the
                // writer is destroyed.
                writes.release();
            },
            2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = QDir(folder.path()).filePath(QStringLiteral("mcp-last-call.json"));
        GatedWrites writes;
        writes.holdFirst = c.holdFirstWrite;
        {
            // The inner scope ends the writer before the checks, so what they find was written by
            // then and `written` can be read without its mutex.
            MCPCallLogWriter writer(writes.writeFile());
            c.record(writer, path, writes);
        }
        EXPECT_EQ(readLog(path), call(c.last));
        EXPECT_LE(writes.written.size(), size_t(c.last));
        if (!writes.written.empty()) {
            EXPECT_EQ(writes.written.back(), call(c.last)) << "the last write is the last call";
        }
    }
}
