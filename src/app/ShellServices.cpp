#include "app/ShellServices.h"

#include "history/ScreenshotHistoryController.h"
#include "mcp/MCPBridge.h"
#include "onboarding/OnboardingView.h"
#include "platform/XdgUserDirs.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/SystemBeep.h"
#include "platform/WindowActivation.h"
#include "render/ImageLayerStore.h"
#include "update/UpdateController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QThreadPool>
#include <unistd.h>

namespace pixoranda {

namespace {

constexpr double imageLayerMaxAgeSeconds = 604800; // 7 days

}

ShellServices::ShellServices()
    : m_ownPID(std::int32_t(::getpid()))
{
}

ShellServices::~ShellServices() = default;

void ShellServices::registerHotKeys(HotKeys& hotKeys, const std::vector<HotKeys::Shortcut>& shortcuts)
{
    hotKeys.registerHotKeys(shortcuts);
}

std::unique_ptr<ScreenshotHistoryController> ShellServices::makeHistory(HotKeys& hotKeys)
{
    return std::make_unique<ScreenshotHistoryController>(hotKeys);
}

std::optional<OnboardingStep> ShellServices::initialOnboardingStep() { return OnboardingView::initialStep(); }

void ShellServices::startBridge() { MCPBridge::shared().start(); }

void ShellServices::stopBridge() { MCPBridge::shared().stop(); }

void ShellServices::startUpdates(std::function<bool()> isSafeToRestart)
{
    UpdateController& updates = UpdateController::shared();
    updates.setIsSafeToRestart(std::move(isSafeToRestart));
    updates.start();
}

void ShellServices::pruneImageLayers()
{
    QThreadPool::globalInstance()->start([] { ImageLayerStore::shared().prune(imageLayerMaxAgeSeconds); });
}

bool ShellServices::hasScreenRecordingAccess() { return pixoranda::hasScreenRecordingAccess(m_ownPID); }

std::optional<FrontmostApplication> ShellServices::frontmostApplication() { return pixoranda::frontmostApplication(); }

void ShellServices::activate(const FrontmostApplication& application) { activateApplication(application); }

void ShellServices::selectArea(AreaSelector::Completion completion) { AreaSelector::selectArea(std::move(completion)); }

void ShellServices::readImageFile(const QString& path, PictureCompletion completion)
{
    if (!m_pictureReading)
        m_pictureReading = std::make_unique<SerialQueue>("Pixoranda.pictures");
    m_pictureReading->async([path, completion = std::move(completion)] {
        runOnMain([completion, capture = Capture::fromImageFile(path)]() mutable { completion(std::move(capture)); });
    });
}

void ShellServices::beep() { playSystemBeep(); }

void ShellServices::showAlert(const QString& message, const QString& informativeText)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pixoranda"), message, QMessageBox::Ok);
    alert.setInformativeText(informativeText);
    // A tray application is never the active one: the alert has to bring itself forward.
    alert.show();
    bringToFront(&alert);
    alert.exec();
}

QString ShellServices::imageFileFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // Decoded by libheif and libavif rather than by Qt.
    for (const char* extension : { "heic", "heif", "avif", "pdf" })
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1)").arg(patterns.join(u' '));
}

QString ShellServices::openDialogFolder()
{
    const std::optional<QString> last = Preferences::shared().stringValue(QLatin1String(openDialogFolderKey));
    if (last && QFileInfo(*last).isDir())
        return *last;
    const QString pictures = XdgUserDirs::lookup("PICTURES");
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QStringList ShellServices::chooseImageFiles()
{
    QFileDialog dialog;
    // Never the process's working folder, which for a tray application means nothing to the user.
    dialog.setDirectory(openDialogFolder());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(imageFileFilter());
    dialog.setWindowTitle(QStringLiteral("Choose a screenshot or picture to edit"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    dialog.show();
    bringToFront(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        Preferences::shared().setString(QLatin1String(openDialogFolderKey), QFileInfo(chosen.front()).absolutePath());
    return chosen;
}

}
