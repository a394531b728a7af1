/*
 * Points standard error at an unlinked temporary file while an object lives, then restores the
 * saved descriptor. text() rereads that file from its start on every call, and lines() filters
 * what text() returns.
 */
#include "support/StderrCapture.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace pixoranda::test {

StderrCapture::StderrCapture()
{
    // Flushed before the switch, so that text buffered earlier still goes to the old standard
    // error.
    std::fflush(stderr);
    char name[] = "/tmp/pixoranda-stderr-XXXXXX";
    m_file = mkstemp(name);
    if (m_file < 0)
        return;
    unlink(name);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    if (m_file >= 0)
        close(m_file);
}

QString StderrCapture::text() const
{
    std::fflush(stderr);
    if (m_file < 0)
        return {};
    QByteArray contents;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // pread leaves the shared file position alone, so later writes still land at the end.
        const ssize_t count = pread(m_file, buffer, sizeof buffer, offset);
        if (count <= 0)
            break;
        contents.append(buffer, count);
        offset += count;
    }
    return QString::fromUtf8(contents);
}

QStringList StderrCapture::lines(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(prefix))
            result.append(line);
    return result;
}

}
