#pragma once
#include <QObject>

namespace pixoranda {

// Both permissions as last asked.
struct PermissionFlags {
    bool screenGranted = false;
    bool accessGranted = false;
    friend bool operator==(const PermissionFlags&, const PermissionFlags&) = default;
};

// Asks whether the two permissions are granted without holding up the GUI thread: the windows that
// poll the permissions every second call `probe`, and learn the answer from `answered` when it
// comes. The accessibility answer takes two D-Bus round trips (milliseconds, or a time-out when the
// accessibility bus hangs), so waiting for it on each tick would stall every frame.
class PermissionProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The answer now, waiting for it; for the first values of a window that is being built.
    virtual PermissionFlags current() = 0;
    // Starts asking; `answered` follows on this object's thread. While a question is still
    // unanswered a further call starts none.
    virtual void probe() = 0;

signals:
    void answered(PermissionFlags flags);
};

// The probe of this desktop: Screen Recording from the X connection, Accessibility from the
// accessibility bus with asynchronous calls that give up after 500 ms each.
class SystemPermissionProbe final : public PermissionProbe {
    Q_OBJECT
public:
    using PermissionProbe::PermissionProbe;

    PermissionFlags current() override;
    void probe() override;

private:
    void finish(bool accessGranted);
    bool m_asking = false;
};

}
