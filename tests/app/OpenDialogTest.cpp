/*
 * Checks which folder the real open dialog starts in as the remembered folder, the Pictures folder
 * and finally both disappear. Each run goes through runOpenDialog, which opens the dialog by way
 * of ShellServices and lets a timer accept or reject it. The steps of the test build on one
 * another: the first run stores the folder that the later, cancelled runs look for.
 */
#include "app/ShellServices.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace pixoranda;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Runs the real open dialog; `act` sees it once it is up and accepts or rejects it. Returns the
// folder it started in and what it returned.
std::pair<QString, QStringList> runOpenDialog(const std::function<void(QFileDialog&)>& act)
{
    QString startFolder;
    QTimer poll;
    poll.setInterval(10);
    // chooseImageFiles returns only with the user's choice, so the dialog has to be handled from
    // inside its event loop. The timer is started beforehand and ticks there until a visible
    // QFileDialog turns up.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->isVisible()) {
                // Stopped before act runs, so that no later tick handles the same dialog twice.
                // The folder is also read first, because selecting a file by its full path can
                // move the dialog elsewhere.
                poll.stop();
                startFolder = dialog->directory().absolutePath();
                act(*dialog);
                return;
            }
        }
    });
    poll.start();
    ShellServices services;
    const QStringList chosen = services.chooseImageFiles();
    return { startFolder, chosen };
}

}

TEST(OpenDialog, StartsInTheFolderLastChosenFromElseInPicturesNeverInTheWorkingFolder)
{
    const QString home = test::temporaryHome();
    const QString pictures = home + QStringLiteral("/Bilder");
    const QString elsewhere = home + QStringLiteral("/Projects/shots");
    const QString working = home + QStringLiteral("/working");
    for (const QString& folder : { pictures, elsewhere, working })
        QDir().mkpath(folder);
    // The Pictures folder gets a localized name here, so a start folder put together from the
    // fixed name "Pictures" would fail the first expectation.
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    writeFile(elsewhere + QStringLiteral("/a.png"), "a");
    Preferences::shared().remove(QLatin1String(ShellServices::openDialogFolderKey));
    const QString previousWorking = QDir::currentPath();
    QDir::setCurrent(working);

    // Returns a handler that holds its own copy of the path. accept is a protected slot of
    // QFileDialog, so it is invoked by name through the meta-object.
    const auto choose = [&](const QString& file) {
        return [file](QFileDialog& dialog) {
            dialog.selectFile(file);
            QMetaObject::invokeMethod(&dialog, "accept");
        };
    };
    const auto cancel = [](QFileDialog& dialog) { dialog.reject(); };

    auto [first, chosen] = runOpenDialog(choose(elsewhere + QStringLiteral("/a.png")));
    EXPECT_EQ(first, pictures);
    EXPECT_EQ(chosen, QStringList { elsewhere + QStringLiteral("/a.png") });
    EXPECT_EQ(runOpenDialog(cancel).first, elsewhere) << "the folder last chosen from";
    QDir(elsewhere).removeRecursively();
    EXPECT_EQ(runOpenDialog(cancel).first, pictures) << "that folder is gone";
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    QDir(pictures).removeRecursively();
    EXPECT_EQ(runOpenDialog(cancel).first, QDir::homePath()) << "no Pictures folder either";
    QDir::setCurrent(previousWorking);
}
