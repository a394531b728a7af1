#include "platform/Preferences.h"
#include "support/GuiStallProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace pixoranda;

namespace {

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// A start right after a kill during a preferences write: the lock file is there, empty. The first
// setting change, then the event loop turning until the change is in the file (or 40 s): the
// longest the GUI thread went without its 1 ms timer meanwhile.
void BM_PreferenceWriteStaleLock(benchmark::State& state)
{
    double longest = 0;
    double toDiskMs = 0;
    for (auto _ : state) {
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Pixoranda.conf"));
        QFile(path).open(QIODevice::WriteOnly);
        QFile(path + QStringLiteral(".lock")).open(QIODevice::WriteOnly);
        Preferences preferences(path);
        const test::GuiStallProbe stall;
        QElapsedTimer elapsed;
        elapsed.start();
        preferences.setJson(QStringLiteral("frameStyle"), nlohmann::json { { "padding", 48 } });
        while (!fileText(path).contains("frameStyle") && elapsed.elapsed() < 40000) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        toDiskMs = std::max(toDiskMs, double(elapsed.elapsed()));
        longest = std::max(longest, double(stall.longestMs()));
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["in_the_file_after_ms"] = toDiskMs;
}
BENCHMARK(BM_PreferenceWriteStaleLock)->Unit(benchmark::kMillisecond)->Iterations(3);
