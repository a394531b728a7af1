#include "support/HomeProcesses.h"
#include "mcp/support/ApplicationProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace pixoranda::test {

namespace {

// Whether one of the variables names the home or a folder in it (HOME, an XDG folder, TMPDIR): a
// program started with a home of its own may still keep its data in ours.
bool pointsInto(const QByteArray& environment, const QByteArray& home)
{
    for (const QByteArray& entry : environment.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        const QByteArray value = equals < 0 ? QByteArray() : entry.mid(equals + 1);
        if (value == home || value.startsWith(home + '/'))
            return true;
    }
    return false;
}

std::vector<pid_t> processesWithHome(const QByteArray& home)
{
    std::vector<pid_t> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        // Only the environment a process started with is there to read, which is what it inherited.
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) && pointsInto(environment.readAll(), home) && !hasEnded(pid))
            found.push_back(pid);
    }
    return found;
}

bool allEnd(const std::vector<pid_t>& pids, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!std::ranges::all_of(pids, hasEnded)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

}

void endProcessesWithHome(const QString& home)
{
    const QByteArray path = QFile::encodeName(home);
    const std::vector<pid_t> left = processesWithHome(path);
    if (left.empty())
        return;
    for (const pid_t pid : left)
        ::kill(pid, SIGTERM);
    if (allEnd(left, 5000))
        return;
    const std::vector<pid_t> stuck = processesWithHome(path);
    for (const pid_t pid : stuck)
        ::kill(pid, SIGKILL);
    allEnd(stuck, 5000);
}

}
