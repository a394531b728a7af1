/*
 * Passes the delegate's requests on to the subsystems that do the work, mostly shared instances,
 * so little state is kept here: the process id and the queue that reads pictures. The first
 * readImageFile makes that queue and endBackgroundWork destroys it. In a quit, stopBackgroundWork
 * has to come before that, since reads still queued look at BackgroundWork to learn that they
 * should return without decoding or calling back.
 */
#include "app/ShellServices.h"

#include "editor/EditorModel.h"
#include "history/ScreenshotHistoryController.h"
#include "mcp/MCPBridge.h"
#include "mcp/MCPCallLog.h"
#include "mcp/MCPExtension.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPSessionStore.h"
#include "onboarding/OnboardingView.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopDialogs.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/WindowActivation.h"
#include "render/ImageLayerStore.h"
#include "update/UpdateController.h"

#include <QApplication>
#include <QMessageBox>
#include <QThreadPool>
#include <unistd.h>

namespace pixoranda {

namespace {

// 7 × 24 × 60 × 60 = 604800.
constexpr double imageLayerMaxAgeSeconds = 604800; // 7 days

}

ShellServices::ShellServices()
    : m_ownPID(std::int32_t(::getpid()))
{
}

// Defined here and not in the header, where SerialQueue is only declared: the unique_ptr needs the
// complete type to delete it.
ShellServices::~ShellServices() = default;

void ShellServices::registerHotKeys(HotKeys& hotKeys, const std::vector<HotKeys::Shortcut>& shortcuts)
{
    hotKeys.registerHotKeys(shortcuts);
}

std::unique_ptr<ScreenshotHistoryController> ShellServices::makeHistory(HotKeys& hotKeys)
{
    return std::make_unique<ScreenshotHistoryController>(hotKeys);
}

void ShellServices::initialOnboardingStep(std::function<void(std::optional<OnboardingStep>)> decided)
{
    OnboardingView::initialStep(std::move(decided));
}

void ShellServices::startBridge() { MCPBridge::shared().start(); }

void ShellServices::stopBridge() { MCPBridge::shared().stop(); }

void ShellServices::stopUpdates()
{
    UpdateController& updates = UpdateController::shared();
    // Replaces the test given to startUpdates with one that always refuses, so an update that asks
    // from now on is told no. The updater itself may be absent, hence the check below.
    updates.setIsSafeToRestart([] { return false; });
    if (Updater* updater = updates.controller())
        updater->setAutomaticallyChecksForUpdates(false);
}

void ShellServices::finishLastClipboardRender() { EditorModel::landClipboardRenders(); }

void ShellServices::stopBackgroundWork() { BackgroundWork::current().stopTakingWork(); }

void ShellServices::endBackgroundWork()
{
    // The read under way ends; those queued behind it are passed over.
    m_pictureReading.reset();
    stopSessionCompaction();
    BackgroundWork::current().finish();
}

void ShellServices::stopSessionCompaction() { MCPSessionStore::shared().stopCompacting(); }

void ShellServices::flushAgentCallLog() { MCPCallLog::flush(); }

void ShellServices::startUpdates(std::function<bool()> isSafeToRestart)
{
    UpdateController& updates = UpdateController::shared();
    updates.setIsSafeToRestart(std::move(isSafeToRestart));
    updates.start();
}

AIAgentPeers ShellServices::aiAgentPeers()
{
    AIAgentPeers peers;
    peers.buildClaudeExtension = [] { return buildClaudeExtension(Paths::cacheFolder()); };
    peers.selfTest = [](AIAgentPeers::SelfTestCompletion done) {
        MCPServer::shared().selfTest([done = std::move(done)](Json report) {
            // The type is tested first because a value can be looked up by key only in an object.
            // A report without "ready" counts as not ready.
            const bool ready = report.is_object() && report.value("ready", false);
            done(ready, report);
        });
    };
    return peers;
}

OnboardingView::Peers ShellServices::onboardingPeers() { return {}; }

void ShellServices::pruneImageLayers()
{
    // The task captures nothing of this object, so it may outlast it.
    QThreadPool::globalInstance()->start([] { ImageLayerStore::shared().prune(imageLayerMaxAgeSeconds); });
}

// The qualified name reaches the free function; unqualified, the member of the same name would
// hide it.
bool ShellServices::hasScreenRecordingAccess() { return pixoranda::hasScreenRecordingAccess(m_ownPID); }

std::optional<FrontmostApplication> ShellServices::frontmostApplication() { return pixoranda::frontmostApplication(); }

void ShellServices::activate(const FrontmostApplication& application) { activateApplication(application); }

void ShellServices::selectArea(AreaSelector::Completion completion) { AreaSelector::selectArea(std::move(completion)); }

void ShellServices::readImageFile(const QString& path, PictureCompletion completion)
{
    if (!m_pictureReading)
        m_pictureReading = std::make_unique<SerialQueue>("Pixoranda.pictures");
    m_pictureReading->async([path, completion = std::move(completion)] {
        // Still queued when the quit began: there is nobody left to show it to.
        if (BackgroundWork::current().isEnding())
            return;
        // The file is decoded while this lambda is being built, so still on the queue's thread;
        // only the finished capture crosses to the GUI thread. Without `mutable` the capture would
        // be const and could not be moved into the completion.
        runOnMain([completion, capture = Capture::fromImageFile(path)]() mutable { completion(std::move(capture)); });
    });
}

void ShellServices::beep() { DesktopDialogs::shared().beep(); }

void ShellServices::showAlert(const QString& message, const QString& informativeText)
{
    DesktopDialogs::shared().showAlert(message, informativeText);
}

void ShellServices::showNotice(const QString& title, const QStringList& sentences)
{
    // The box has no parent and nobody keeps the pointer, so it has to delete itself when closed.
    // show() returns at once, where exec() would wait for the answer.
    auto* notice = new QMessageBox(QMessageBox::Warning, title, sentences.join(QStringLiteral("\n\n")), QMessageBox::Ok);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setModal(false);
    notice->show();
    bringToFront(notice);
}

Preferences& ShellServices::preferences() { return Preferences::shared(); }

QString ShellServices::imageFileFilter() { return DesktopDialogs::imageFileFilter(); }

QString ShellServices::openDialogFolder() { return DesktopDialogs::openDialogFolder(); }

QStringList ShellServices::chooseImageFiles() { return DesktopDialogs::shared().chooseImageFiles(); }

}
