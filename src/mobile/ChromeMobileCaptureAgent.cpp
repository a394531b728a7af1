/*
 * Builds a capture whose service gets this process's ID, whose log lines are posted to the
 * screenshot history, and whose DevTools and layout waits have limits in seconds.
 */
#include "mobile/ChromeMobileCapture.h"

#include "history/ScreenshotHistoryLog.h"

#include <QCoreApplication>

namespace pixoranda {

std::unique_ptr<ChromeMobileCapture> ChromeMobileCapture::forAgentServer()
{
    constexpr double devToolsTimeout = 6;
    constexpr double layoutTimeout = 4;
    return std::make_unique<ChromeMobileCapture>(CaptureService(std::int32_t(QCoreApplication::applicationPid())),
        [](const QString& line) { ScreenshotHistoryLog::post(ScreenshotHistoryLog::Kind::mobileCapture, line); }, devToolsTimeout,
        layoutTimeout);
}

}
