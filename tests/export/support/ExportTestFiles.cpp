/*
 * Puts test data into files under one shared folder, where a repeated name overwrites the earlier
 * file, and runs outside programs to completion, handing back what they printed as one string.
 */
#include "support/ExportTestFiles.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace pixoranda::test {

QString temporaryPath(const QString& name)
{
    const QString folder = temporaryHome() + QStringLiteral("/exports");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

QString writeFile(const QString& name, const QByteArray& data)
{
    const QString path = temporaryPath(name);
    QFile file(path);
    // EXPECT records a failed open but lets the function go on, so the path comes back either way.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    return path;
}

ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()) };
}

}
