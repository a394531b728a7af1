#pragma once
// Files and peer tools of the export tests: encoded data is written under the test's temporary
// home and read back by tools that share no code with our writers.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pixoranda::test {

// A path under the temporary home's "exports" folder, which is created.
QString temporaryPath(const QString& name);

// The data written to temporaryPath(name); the path.
QString writeFile(const QString& name, const QByteArray& data);

struct ToolRun {
    int exitCode = -1; // -1 when the tool did not start or did not finish within a minute
    QString output;    // standard output, then standard error
};

ToolRun run(const QString& program, const QStringList& arguments);

}
