#pragma once
#include "platform/Permissions.h"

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
// comes. The accessibility answer takes D-Bus round trips (a fraction of a millisecond, or a
// time-out when the accessibility bus hangs), so nothing on the GUI thread ever waits for it.
class PermissionProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The last known answer, at once; for the first values of a window that is being built.
    virtual PermissionFlags current() = 0;
    // False while nothing has answered yet in this process: `current` is then a guess, and the
    // first answer is the true starting point rather than a change.
    virtual bool isKnown() const { return true; }
    // Starts asking; `answered` follows on this object's thread. While a question is still
    // unanswered a further call starts none.
    virtual void probe() = 0;

signals:
    void answered(PermissionFlags flags);
};

// The probe of this desktop: Screen Recording from the X connection, Accessibility from the
// accessibility bus with asynchronous calls (sent together) that give up after 500 ms, or from the
// bus's last answer while it announced no change (AccessibilityStatusWatch). Every probe of the
// process shares the last answer.
class SystemPermissionProbe final : public PermissionProbe {
    Q_OBJECT
public:
    using PermissionProbe::PermissionProbe;

    PermissionFlags current() override;
    bool isKnown() const override;
    void probe() override;

private:
    void finish(bool accessGranted);
    bool m_asking = false;
};

// requestPermission without waiting: Accessibility is switched on with an asynchronous call, then
// checked the same way, and the desktop's settings open when it did not take. For the windows'
// buttons, which must not freeze while the accessibility bus hangs.
void askForPermission(PermissionKind kind);

}
