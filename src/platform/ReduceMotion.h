#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>

namespace pixoranda {

class GSettingsCommand;
class PortalSetting;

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

// The desktop's setting: org.gnome.desktop.interface "enable-animations" turned off. Asked of the
// desktop portal's settings first; where there is no portal, or it has no such setting or gives no
// answer in time, of the `gsettings` command. Nothing waits for either: motion is not reduced until
// an answer says so, and without the schema installed it never is.
class DesktopReduceMotion final : public ReduceMotion {
    Q_OBJECT
public:
    struct Sources {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
        QString settingsProgram = QStringLiteral("gsettings");
        std::chrono::milliseconds answerTimeout { 5000 }; // for the portal's answer, and for the command
    };

    // The process's one reader, made on first use on the GUI thread; it ends with the application
    // object.
    static DesktopReduceMotion& shared();
    explicit DesktopReduceMotion(Sources sources, QObject* parent = nullptr);
    ~DesktopReduceMotion() override;

    bool isOn() const override { return m_on; }

private:
    void animationsEnabled(bool enabled);
    void askTheCommand();

    Sources m_sources;
    PortalSetting* m_portal = nullptr;
    GSettingsCommand* m_command = nullptr;
    bool m_on = false;
};

}
