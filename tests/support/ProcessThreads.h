#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace pixoranda::test {

// Threads of this process that carry that name, as the system lists them.
inline int threadsNamed(const QByteArray& name)
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

}
