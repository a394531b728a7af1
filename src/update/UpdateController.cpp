#include "update/UpdateController.h"

namespace pixoranda {

UpdateController& UpdateController::shared()
{
    static UpdateController* instance = new UpdateController;
    return *instance;
}

void UpdateController::setSafeToRestart(std::function<bool()> predicate)
{
    m_isSafeToRestart = std::move(predicate);
}

bool UpdateController::isSafeToRestart() const
{
    return m_isSafeToRestart ? m_isSafeToRestart() : true;
}

void UpdateController::start()
{
    if (m_started || !isConfigured())
        return;
    m_started = true;
}

}
