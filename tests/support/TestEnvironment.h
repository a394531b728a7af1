#pragma once
#include <QString>

namespace pixoranda::test {

// The temporary home of this test process: every XDG folder points inside it, so nothing a test
// does touches the real home. Removed when the process ends.
QString temporaryHome();

// A file under tests/fixtures.
QString fixturePath(const QString& name);

}
