#include "history/ScreenshotHistoryController.h"

#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotHistoryLogView.h"
#include "history/ScreenshotLibrary.h"
#include "platform/HotKeys.h"
#include "platform/WindowActivation.h"

#include <QMenu>

namespace pixoranda {

ScreenshotHistoryController::ScreenshotHistoryController(HotKeys& hotKeys, std::unique_ptr<ScreenshotLibrary> library)
    : m_hotKeys(hotKeys)
    , m_library(library ? std::move(library)
                        : std::make_unique<ScreenshotLibrary>(ScreenshotLibrary::defaultFolder(), ScreenshotRetentionSetting::stored()))
    , m_monitor(std::make_unique<ScreenshotMonitor>(*m_library))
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
    m_monitor->start();
}

void ScreenshotHistoryController::recordCapture(const Capture& capture)
{
    ++m_recorded;
    const std::string_view kind = rawValue(capture.kind);
    const QString name = QStringLiteral("Pixoranda ") + QString::fromLatin1(kind.data(), qsizetype(kind.size()))
        + QStringLiteral(" capture");
    m_library->addCapture(capture.image, name, capture.pixelDensity());
}

QMenu* ScreenshotHistoryController::makeMenuItem() const
{
    return new QMenu(QStringLiteral("Screenshot History"));
}

void ScreenshotHistoryController::showLog()
{
    if (!m_logWindow) {
        auto* view = new ScreenshotHistoryLogView(ScreenshotHistoryLog::shared(), m_library->folder());
        view->setWindowTitle(QStringLiteral("Screenshot History Log"));
        view->resize(760, 440);
        m_logWindow.reset(view);
    }
    bringToFront(m_logWindow.get());
}

}
