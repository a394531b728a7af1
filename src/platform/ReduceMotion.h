#pragma once
#include <QObject>

namespace pixoranda {

// Whether the user asked the desktop to reduce motion: animated pictures then show one still
// frame. Followed while the application runs, so switching the setting takes effect at once.
class ReduceMotion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOn() const = 0;

signals:
    void changed(bool on);
};

// The desktop's setting: GSettings org.gnome.desktop.interface "enable-animations" turned off.
// Without that schema installed, motion is never reduced.
class DesktopReduceMotion final : public ReduceMotion {
    Q_OBJECT
public:
    // The process's one reader, made on first use on the GUI thread (GSettings reports changes
    // through the GUI thread's GLib main context, which Qt's event loop runs).
    static DesktopReduceMotion& shared();
    ~DesktopReduceMotion() override;

    bool isOn() const override { return m_on; }

private:
    DesktopReduceMotion();
    static void settingChanged(void* settings, const char* key, void* self);

    void* m_settings = nullptr; // GSettings*
    unsigned long m_handler = 0;
    bool m_on = false;
};

}
