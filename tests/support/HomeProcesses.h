#pragma once
#include <QString>

namespace pixoranda::test {

// Ends every other process of this user that started with `home` in its environment (as HOME, an
// XDG folder or TMPDIR, or a folder in it): the programs a test or a benchmark started so, and
// whatever those started in turn (the application a relay launches, the services a private bus
// starts, a browser's helpers). They write into the home until they end, so they end before it is
// removed: asked to (SIGTERM), then killed.
void endProcessesWithHome(const QString& home);

}
