#pragma once
#include <QObject>

namespace pixoranda {

// The application's process-wide notifications: one object whose signals any part may connect
// to, from any thread (queued connections deliver on the receiver's thread). Posting never
// depends on who listens.
class AppNotifications final : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();

    // The notification's name as the agent server and the logs call it.
    static constexpr const char* aiConnectedName = "PixorandaAIConnected";
    // An AI client connected to the agent server.
    void postAIConnected() { emit aiConnected(); }

signals:
    void aiConnected();

private:
    AppNotifications() = default;
};

}
