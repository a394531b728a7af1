#include "model/SensitiveInfo.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

// The longest text the snapshotter hands over: 20000 units of a log-like page with prose, numbers,
// times, paths, addresses and a few credentials, the mix an editor or terminal window shows.
QString pageText()
{
    const QStringList lines {
        "2026-12-18 23:14:10.123 INFO request handled in 12 ms for user 48213 from 10.0.4.17",
        "The quick brown fox jumps over the lazy dog while the build finishes compiling modules.",
        "Contact support@example.com or call +1 (555) 010-9999 between 09:00 and 17:30.",
        "GET /api/v2/items?page=3&limit=50 HTTP/1.1 200 4312 bytes /usr/local/share/doc/readme.txt",
        "card on file 4111 1111 1111 1111 expires 12/29; order #1234567890 shipped to Berlin.",
        "Authorization: Bearer abcdefghijklmnopqrstuvwxyz012345 token=7f3a9c2e1b",
        "commit 9fceb02d0ae598e95dc970b74767f19372d61af8 merged into main by the release bot",
        "listening on [2001:db8:85a3::8a2e:370:7334]:8443 and 192.168.100.200:8080 — ok ✓",
    };
    QString text;
    for (int i = 0; text.size() < 20000; ++i)
        text += lines[i % lines.size()] + QLatin1Char('\n');
    text.truncate(20000);
    return text;
}

}

static void BM_SensitiveMatches(benchmark::State& state)
{
    const QString text = pageText();
    size_t found = 0;
    for (auto _ : state) {
        const auto matches = SensitiveInfo::sensitiveMatches(text);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_SensitiveMatches)->Unit(benchmark::kMillisecond);
