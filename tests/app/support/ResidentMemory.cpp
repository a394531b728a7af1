/*
 * Reads the process's memory figures out of the proc file system, opening the file afresh for each
 * call, and gives -1 when the file or the field is absent.
 */
#include "support/ResidentMemory.h"

#include <QFile>
#include <cstring>

namespace pixoranda::test {

namespace {

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From `VmRSS:   2048 kB` the field name and padding are cut, and the first word, 2048, over
    // 1024 gives 2.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

}

double residentMegabytes() { return statusMegabytes("VmRSS:"); }

double peakResidentMegabytes() { return statusMegabytes("VmHWM:"); }

void resetPeakResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}
