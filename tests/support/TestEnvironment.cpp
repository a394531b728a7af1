/*
 * Gives tests the home path that main stores before running them, and fixture paths.
 */
#include "support/TestEnvironment.h"

#include <QDir>

namespace pixoranda::test {

QString homeFolder;

QString temporaryHome() { return homeFolder; }

QString fixturePath(const QString& name)
{
    return QStringLiteral(PIXORANDA_TEST_FIXTURES) + QLatin1Char('/') + name;
}

}
