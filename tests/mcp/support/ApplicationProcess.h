#pragma once
// The application's process as /proc tells it, for tests that stop, kill and wait for it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/types.h>

namespace pixoranda::test {

// The state letter of a /proc/…/stat file ('R', 'S', 'T', 'Z', …); 0 when it cannot be read.
inline char processState(const QString& statPath)
{
    QFile status(statPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray fields = status.readAll();
    const qsizetype close = fields.lastIndexOf(')');
    return close < 0 || close + 2 >= fields.size() ? 0 : fields.at(close + 2);
}

// Gone, or ended and waiting to be reaped by whoever adopted it.
inline bool hasEnded(pid_t pid)
{
    const char state = processState(QStringLiteral("/proc/%1/stat").arg(pid));
    return state == 0 || state == 'Z';
}

}
