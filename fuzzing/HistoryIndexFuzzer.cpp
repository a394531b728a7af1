// libFuzzer target: the history's index.json as the library reads it at launch, in a folder that
// holds two pictures. Whatever the file says, the library must start, list only entries whose
// picture is there, once each, and leave an index that parses again.
#include "history/ScreenshotLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

using namespace pixoranda;

namespace {

struct Folders {
    QString history;
    QString thumbnails;
};

const Folders& fuzzedFolders()
{
    static int argc = 1;
    static char name[] = "history_index";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    // In memory where there is a tmpfs: the library flushes every index it writes.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/history_index-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/history_index-XXXXXX"));
    static const Folders folders { root.path() + QStringLiteral("/History"), root.path() + QStringLiteral("/Thumbnails") };
    return folders;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Folders& folders = fuzzedFolders();
    QDir(folders.history).removeRecursively();
    QDir().mkpath(folders.history);
    // The names the seeds use, so that entries can be kept.
    writeFile(folders.history + QStringLiteral("/20250107-131503-000-abcdefabcdef.png"), "\x89PNG\r\n\x1a\n");
    writeFile(folders.history + QStringLiteral("/20250108-101010-123-0123456789ab.jpg"), "\xff\xd8\xff");
    writeFile(folders.history + QStringLiteral("/index.json"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    std::set<QString> hashes;
    {
        const QDateTime now = QDateTime(QDate(2025, 1, 9), QTime(12, 0), Qt::UTC);
        ScreenshotLibrary library(folders.history, ScreenshotRetention::untilCleared, [now] { return now; }, folders.thumbnails);
        for (const ScreenshotItem& item : library.items()) {
            if (!QFile::exists(folders.history + u'/' + item.file) || !hashes.insert(item.sha256).second)
                std::abort();
        }
        library.waitUntilIdle();
    }
    QFile index(folders.history + QStringLiteral("/index.json"));
    if (index.open(QIODevice::ReadOnly)) {
        const QByteArray saved = index.readAll();
        if (!nlohmann::json::accept(saved.constBegin(), saved.constEnd()))
            std::abort();
    }
    return 0;
}
