/*
 * Picture files become editors here, and the settings window is built and shown. Menu choices and
 * handed-in paths both go through openImageFile, which only asks m_services for a read; the editor
 * opens later, from the completion. The settings window is made on the first request and kept for
 * later ones.
 */
#include "app/AppDelegate.h"

#include "platform/ScreenFit.h"
#include "platform/WindowActivation.h"
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace pixoranda {

void AppDelegate::openImageFile(const QString& path)
{
    const QPointer<AppDelegate> self(this);
    // The answer comes after this call has returned, so the delegate may be gone by then and is
    // tested first. An unreadable file only beeps: the others of the same batch still open.
    m_services->readImageFile(path, [self](std::optional<Capture> capture) {
        if (!self)
            return;
        if (!capture) {
            self->m_services->beep();
            return;
        }
        self->openEditor(std::move(*capture));
    });
}

void AppDelegate::openImageFromMenu()
{
    for (const QString& path : m_services->chooseImageFiles())
        openImageFile(path);
}

void AppDelegate::openFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        openImageFile(path);
}

QWidget* AppDelegate::makeSettingsWindow()
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Settings"));
    const QPointer<AppDelegate> self(this);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsPeers peers;
    peers.ai = m_services->aiAgentPeers();
    const auto showTour = [self] {
        if (!self)
            return;
        // Closing only hides the window: it keeps its pane for the next "Settings…".
        if (self->m_settingsWindow)
            self->m_settingsWindow->close();
        self->showOnboarding(OnboardingStep::intro);
    };
    // The layout makes the view a child of the window, which deletes it in turn.
    auto* view = new SettingsView(showTour, std::make_unique<SystemPermissionProbe>(), PermissionActions {}, std::move(peers));
    layout->addWidget(view);
    // On a screen smaller than that the window takes the screen, and the pane scrolls.
    ScreenFit::place(*window, view, QSize(900, 620), QSize(820, 560), QGuiApplication::primaryScreen());
    return window;
}

void AppDelegate::showSettings()
{
    if (!m_settingsWindow)
        m_settingsWindow.reset(makeSettingsWindow());
    bringToFront(m_settingsWindow.get());
}

}
