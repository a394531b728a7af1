/*
 * Sources the real scripts/common.sh in a bash process and calls install_desktop_entry with a data
 * home inside the test's temporary folder. Each case then checks the exit status, both output
 * streams and the entry file: a folder that cannot be written must cost only a complaint, not the
 * start.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

struct StepResult {
    int status;
    QString out;
    QString err;
};

// The step of ./run that writes the desktop entry, run as ./run runs it (errexit on), followed by
// a line standing for the start of the application.
StepResult runDesktopEntryStep(const QString& dataHome, const QString& executable)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    // After -c and its script, bash takes the next arguments as $0, here the source folder, and
    // $1, the executable. With errexit on, "starting" is printed only if the step did not fail.
    process.start(QStringLiteral("bash"), { QStringLiteral("-c"),
        QStringLiteral("set -euo pipefail; source \"$0/scripts/common.sh\"; install_desktop_entry \"$1\"; echo starting"),
        QStringLiteral(PIXORANDA_SOURCE_DIR), executable });
    process.waitForFinished(30000);
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

}

TEST(DesktopEntry, RunWritesItIntoTheApplicationsFolderAndStartsEvenWhenTheHomeRefusesIt)
{
    const QString base = test::temporaryHome() + QStringLiteral("/desktop-entry");
    QDir().mkpath(base);
    QFile file(base + QStringLiteral("/a-file"));
    // A plain file where a folder is needed: nothing can be created under it, whatever the
    // permissions.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString executable = base + QStringLiteral("/with space/pixoranda");
    QDir().mkpath(base + QStringLiteral("/with space"));
    QFile::copy(QStringLiteral("/bin/true"), executable);

    struct Case { QString dataHome; bool written; };
    for (const auto& [dataHome, written] : std::initializer_list<Case> {
             { base + QStringLiteral("/share"), true }, { base + QStringLiteral("/a-file/share"), false } }) {
        const StepResult result = runDesktopEntryStep(dataHome, executable);
        EXPECT_EQ(result.status, 0) << dataHome.toStdString() << ": " << result.err.toStdString();
        EXPECT_EQ(result.out, QStringLiteral("starting\n")) << dataHome.toStdString();
        QFile entry(dataHome + QStringLiteral("/applications/pixoranda.desktop"));
        EXPECT_EQ(entry.open(QIODevice::ReadOnly), written) << dataHome.toStdString();
        if (written) {
            const QString text = QString::fromUtf8(entry.readAll());
            // The leading newline keeps this from matching inside the TryExec line. The space in
            // the path is why Exec needs quotes, while TryExec takes the bare path.
            EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"%1\" %F\n").arg(executable))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=%1\n").arg(executable))) << text.toStdString();
        } else {
            EXPECT_TRUE(result.err.contains(QStringLiteral("desktop entry"))) << result.err.toStdString();
        }
    }
}
