#include "history/ScreenshotHistoryController.h"

#include "platform/HotKeys.h"
#include "platform/WindowActivation.h"

#include <QMenu>
#include <QPlainTextEdit>

namespace pixoranda {

ScreenshotHistoryController::ScreenshotHistoryController(HotKeys& hotKeys)
    : m_hotKeys(hotKeys)
{
}

ScreenshotHistoryController::~ScreenshotHistoryController() = default;

void ScreenshotHistoryController::start()
{
    if (m_started)
        return;
    m_started = true;
    // The history panel does not exist yet: the key is taken so that it is the history's, and
    // pressing it does nothing.
    m_hotKeys.registerHotKeys({ { hotKeyCode, hotKeyModifiers, [] { } } });
}

void ScreenshotHistoryController::recordCapture(const Capture&)
{
    ++m_recorded;
}

QMenu* ScreenshotHistoryController::makeMenuItem() const
{
    return new QMenu(QStringLiteral("Screenshot History"));
}

void ScreenshotHistoryController::showLog()
{
    if (!m_logWindow) {
        auto* log = new QPlainTextEdit;
        log->setReadOnly(true);
        log->setWindowTitle(QStringLiteral("Screenshot History Log"));
        log->resize(640, 420);
        m_logWindow.reset(log);
    }
    bringToFront(m_logWindow.get());
}

}
