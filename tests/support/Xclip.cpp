/*
 * Drives the xclip program as a second clipboard client. One-shot calls collect its output while
 * this process's event loop turns, and a longer-lived copy holds the selection until it is
 * destroyed.
 */
#include "support/Xclip.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace pixoranda::test {

QByteArray xclip(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 15 seconds, so a hanging xclip fails the check below instead of blocking
    // the test run.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xclip"), QStringList { QStringLiteral("-selection"), QStringLiteral("clipboard") } + arguments);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // A blocking wait would not do: when this process owns the clipboard, xclip needs its event
    // loop to answer.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning) << "xclip did not finish";
    process.kill();
    process.waitForFinished(1000);
    return process.readAllStandardOutput();
}

QStringList clipboardTargets()
{
    return QString::fromUtf8(xclip({ QStringLiteral("-t"), QStringLiteral("TARGETS"), QStringLiteral("-o") }))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray pasteFromClipboard(const char* type)
{
    return xclip({ QStringLiteral("-t"), QString::fromLatin1(type), QStringLiteral("-o") });
}

ForeignCopy::ForeignCopy(const QByteArray& data, const char* type)
{
    // Without -quiet xclip would move to the background, and the kill in the destructor would miss
    // the process that holds the selection.
    QStringList arguments { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet") };
    if (type)
        arguments << QStringLiteral("-t") << QString::fromLatin1(type);
    m_process.start(QStringLiteral("xclip"), arguments << QStringLiteral("-i"));
    EXPECT_TRUE(m_process.waitForStarted());
    m_process.write(data);
    m_process.closeWriteChannel();
}

ForeignCopy::~ForeignCopy()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool waitUntil(const std::function<bool()>& done)
{
    // At most 300 turns of 10 ms, about 3 seconds. The condition is asked once more at the end, so
    // it must bear repeated calls.
    for (int i = 0; i < 300 && !done(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

}
