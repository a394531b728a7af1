#pragma once
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace pixoranda::test {

// Runs one of the official SDK client's check scripts (tests/mcp/sdk) with node against the
// executable. A script prints a line per check, stops at the first that fails and ends with "all
// checks passed".
inline void expectSdkChecksPass(const QString& sdk, const QString& script, const QString& executable, int timeoutMs)
{
    ASSERT_TRUE(QFileInfo::exists(sdk + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the pinned SDK is not installed: ./test runs npm ci in " << sdk.toStdString();
    QProcess client;
    client.setWorkingDirectory(sdk);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("node"), { sdk + QLatin1Char('/') + script, executable });
    ASSERT_TRUE(client.waitForFinished(timeoutMs)) << script.toStdString();
    const QString output = QString::fromUtf8(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("all checks passed"))) << output.toStdString();
}

}
