#pragma once
#include <functional>

namespace pixoranda {

// The process's update controller. Installing an update restarts the application, so it asks
// the shell's predicate first. This build has no update feed configured: start() records that it
// was asked and checks nothing.
class UpdateController final {
public:
    static UpdateController& shared();

    // Asked before a downloaded update is installed; true until the shell sets its own.
    void setSafeToRestart(std::function<bool()> predicate);
    bool isSafeToRestart() const;

    // Starts the automatic checks once; nothing when updates are not configured or already started.
    void start();
    bool isStarted() const { return m_started; }
    bool isConfigured() const { return false; }

private:
    UpdateController() = default;
    std::function<bool()> m_isSafeToRestart;
    bool m_started = false;
};

}
