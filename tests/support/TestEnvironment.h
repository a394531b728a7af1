#pragma once
#include <QString>

namespace pixoranda::test {

// The temporary home of this test process: every XDG folder points inside it, so nothing a test
// does touches the real home. Removed when the process ends.
QString temporaryHome();

// A file under tests/fixtures.
QString fixturePath(const QString& name);

// How many times longer this build takes over the same work: the sanitizers' instrumentation
// makes it three to five times slower, which the time a test gives a busy peer allows for.
#ifdef PIXORANDA_TESTS_SANITIZED
constexpr int slowdown = 4;
#else
constexpr int slowdown = 1;
#endif

}
