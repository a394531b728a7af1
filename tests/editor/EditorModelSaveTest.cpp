// Saving through the export sheet onto a real file system, including folders that refuse the
// write: a read-only and a full tmpfs, mounted in a mount namespace of this test process alone
// (permission bits do not stop root).
#include "export/ExportFileName.h"
#include "platform/AtomicFile.h"
#include "support/EditorFixture.h"
#include "support/ScratchMount.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// Lets a background save run to its end. waitForDone() blocks until the pool is idle, and
// processEvents() then delivers what the workers posted to this thread, such as the end of a
// write. The rounds repeat because handling an event may start another task, whose own result
// needs a further turn of the loop.
void finishTasks()
{
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// A file that cannot be opened reads as empty, so comparing with "old" also fails when the file
// has gone.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The data reaches the disk
// when the QFile is destroyed at the closing brace, so callers can read or remount right after the
// call.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Hidden files are listed too, so that a leftover temporary file with a leading dot would still
// break the exact comparisons in the tests. Subfolders are not listed.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Fields not set here keep their defaults, which lets tests compare the result as a whole with
// what ExportOptions::load() returns.
ExportOptions optionsIn(const QString& folder, ExportFormat format = ExportFormat::png)
{
    ExportOptions options;
    options.format = format;
    options.folder = ExportFolder::other;
    options.otherFolderPath = folder;
    return options;
}

// The sheet opened, pointed at a folder and a name, as the user would leave it before Save.
void fillSheet(EditorModel& model, const ExportOptions& options, const QString& name)
{
    model.openExport();
    model.setExportOptions(options);
    model.setExportName(name);
}

}

TEST(EditorModelSave, WritesANewFileInsideTheFolderAndNothingElse)
{
    EditorFixture fixture;
    QTemporaryDir folder;
    const auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    // Path characters and a leading dot cannot lead the file out of the folder.
    fillSheet(*model, optionsIn(folder.path()), QStringLiteral("../../.Release notes"));
    // The sheet closes inside save() itself, before the background write has been waited for; the
    // file is looked at only after finishTasks().
    model->save();
    EXPECT_FALSE(model->showsExport());
    finishTasks();

    // This has to be an ASSERT, since front() on an empty list below would be undefined.
    ASSERT_EQ(entries(folder.path()).size(), 1) << entries(folder.path()).join(u' ').toStdString();
    const QString path = folder.filePath(entries(folder.path()).front());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    EXPECT_FALSE(entries(folder.path()).front().startsWith(u'.'));
    // QImage equality also compares the pixel format, so the decoded file is first brought to the
    // format of the output image. PNG is lossless, hence the exact comparison.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied), model->outputImage());
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::saved);
    EXPECT_EQ(ExportOptions::load(fixture.preferences()), optionsIn(folder.path()));
    EXPECT_TRUE(fixture.dialogs().alerts.empty());
}

TEST(EditorModelSave, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    EditorFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Shot.jpg"));
    writeFile(path, "old");
    const auto model = fixture.makeModel();
    const ExportOptions jpeg = optionsIn(folder.path(), ExportFormat::jpeg);

    // Return chooses the default button, Cancel.
    for (const std::optional<QString>& choice : { std::optional(QStringLiteral("Cancel")), std::optional<QString>() }) {
        // In the second round the sheet is still open from the first, so openExport() does nothing
        // and only the options and the name are set again.
        fillSheet(*model, jpeg, QStringLiteral("Shot"));
        // The second round queues no answer, so the question falls to its default button and must
        // end just as an explicit Cancel does.
        if (choice)
            fixture.dialogs().choices.push_back(*choice);
        model->save();
        finishTasks();
        EXPECT_EQ(contents(path), QByteArray("old"));
        EXPECT_TRUE(model->showsExport()) << "the sheet stays open";
        EXPECT_NE(ExportOptions::load(fixture.preferences()), jpeg) << "choices persist only past the check";
        EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Shot.jpg") });
    }
    // One question for each refused round; the ASSERT also guards the index below.
    ASSERT_EQ(fixture.dialogs().questions.size(), 2u);
    const DesktopDialogs::Question& question = fixture.dialogs().questions[0];
    EXPECT_EQ(question.message, QStringLiteral("“Shot.jpg” already exists. Replace it?"));
    EXPECT_EQ(question.informativeText, QStringLiteral("Replacing it will overwrite its contents."));
    EXPECT_EQ(question.buttons, (QStringList { QStringLiteral("Cancel"), QStringLiteral("Replace") }));
    EXPECT_EQ(question.defaultButton, 0);

    // The sheet is still open with the JPEG options and the name from the last refused round, so
    // save() can be called again without filling it in.
    fixture.dialogs().choices.push_back(QStringLiteral("Replace"));
    model->save();
    finishTasks();
    // A JPEG stream starts with the bytes FF D8, which is enough to tell the new file from "old"
    // without decoding it.
    EXPECT_TRUE(contents(path).startsWith("\xff\xd8")) << "a JPEG now";
    EXPECT_FALSE(model->showsExport());
    EXPECT_EQ(ExportOptions::load(fixture.preferences()), jpeg);
    EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Shot.jpg") });
}

TEST(EditorModelSave, EveryOpeningStartsFromTheStoredChoices)
{
    EditorFixture fixture;
    QTemporaryDir folder;
    optionsIn(folder.path()).save(fixture.preferences());
    const auto model = fixture.makeModel();
    model->openExport();
    EXPECT_TRUE(model->showsExport());
    EXPECT_EQ(model->exportName(), defaultExportName(model->capture().date));
    model->setExportOptions(optionsIn(folder.path(), ExportFormat::webp));
    model->openExport(); // already open: nothing
    EXPECT_EQ(model->exportOptions().format, ExportFormat::webp);
    // The WebP choice was never saved, so the next opening must fall back to the PNG options
    // stored at the top of the test.
    model->setShowsExport(false); // closed without saving
    model->openExport();
    EXPECT_EQ(model->exportOptions(), optionsIn(folder.path()));
}

TEST(EditorModelSave, AMissingStandardFolderIsCreated)
{
    EditorFixture fixture;
    const QString desktop = temporaryHome() + QStringLiteral("/Desktop");
    // The folder has to be absent before the save, or the test would not show that save() creates
    // it.
    QDir(desktop).removeRecursively();
    const auto model = fixture.makeModel();
    model->openExport();
    model->setExportOptions(ExportOptions {});
    model->setExportName(QStringLiteral("Fresh account"));
    model->save();
    finishTasks();
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/Fresh account.png")));
    EXPECT_TRUE(fixture.dialogs().alerts.empty());
    QDir(desktop).removeRecursively();

    // A folder of the user's choosing is never made up.
    QTemporaryDir parent;
    // Only the last part of this path is missing. Its parent exists, so the folder could easily be
    // made, and its absence afterwards shows that save() did not try.
    const QString gone = parent.filePath(QStringLiteral("gone"));
    fillSheet(*model, optionsIn(gone), QStringLiteral("Lost"));
    model->save();
    finishTasks();
    EXPECT_FALSE(QFileInfo::exists(gone));
    ASSERT_EQ(fixture.dialogs().alerts.size(), 1u);
    EXPECT_EQ(fixture.dialogs().alerts[0].message, QStringLiteral("Couldn't save Lost.png"));
}

TEST(EditorModelSave, AFolderThatRefusesTheWriteKeepsTheOldFileAndSaysWhy)
{
    for (const bool full : { false, true }) {
        ScratchMount mount(full ? QStringLiteral("size=64k") : QStringLiteral("size=8m"));
        // The write runs on a pool thread, and on Linux a mount namespace belongs to a thread. A
        // worker started before the namespace was made would not see this tmpfs, and the test
        // would prove nothing.
        if (!mount.seenByWorkers())
            GTEST_SKIP() << "no private tmpfs for this process (needs root and threads started after it)";
        const QString path = mount.path() + QStringLiteral("/Shot.png");
        // The old file must be written before the remount, after which nothing can be created
        // here. In the other round its three bytes fit into the 64 KiB, while the encoded 1200 ×
        // 800 picture is expected not to.
        writeFile(path, "old");
        if (!full) {
            ASSERT_TRUE(mount.remountReadOnly());
        }

        EditorFixture fixture;
        const auto model = fixture.makeModel({ .pixels = QSize(1200, 800) });
        model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
        fillSheet(*model, optionsIn(mount.path()), QStringLiteral("Shot"));
        // Shot.png already exists, so save() asks first. Without this answer the default Cancel
        // would end the save before any write was tried.
        fixture.dialogs().choices.push_back(QStringLiteral("Replace"));
        model->save();
        finishTasks();

        ASSERT_EQ(fixture.dialogs().alerts.size(), 1u) << "full " << full;
        EXPECT_EQ(fixture.dialogs().alerts[0].message, QStringLiteral("Couldn't save Shot.png"));
        EXPECT_TRUE(fixture.dialogs().alerts[0].informativeText.contains(path))
            << fixture.dialogs().alerts[0].informativeText.toStdString();
        EXPECT_EQ(contents(path), QByteArray("old"));
        EXPECT_EQ(entries(mount.path()), QStringList { QStringLiteral("Shot.png") }) << "no temporary file left";
        EXPECT_NE(model->copyState(), EditorModel::CopyState::saved);
    }
}

}

namespace pixoranda::test {

TEST(EditorModelSave, TheCopyStateReadsSavingUntilTheWriteEnds)
{
    EditorFixture fixture;
    QTemporaryDir folder;
    const auto model = fixture.makeModel();
    fillSheet(*model, optionsIn(folder.path()), QStringLiteral("Shot"));
    model->save();
    // Still saving even if the worker is already done, because its end is handled only once events
    // are processed.
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::saving);
    finishTasks();
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::saved);
    // The fixture's clock is moved by hand, so the two seconds after which the flash ends cost no
    // real time.
    fixture.clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::idle);

    // A copy's flash during a write gives way to the write again; a failed write ends it.
    QTemporaryDir parent;
    fillSheet(*model, optionsIn(parent.filePath(QStringLiteral("gone"))), QStringLiteral("Lost"));
    model->save();
    ASSERT_EQ(model->savesRunning(), 1);
    // The flash covers the saving state. When its two seconds are over, the state must return to
    // saving and not to idle, as one save is still counted as running.
    model->flashCopyState(EditorModel::CopyState::copied);
    fixture.clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::saving) << "the end of the write comes through the event loop";
    finishTasks();
    EXPECT_EQ(model->savesRunning(), 0);
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::idle);
    ASSERT_EQ(fixture.dialogs().alerts.size(), 1u);
}

// The slowest format on the largest picture: the window goes while the encoder runs, and the file
// still arrives whole.
TEST(EditorModelSave, AWindowClosedDuringASlowSaveStillGetsTheWholeFile)
{
    EditorFixture fixture;
    QTemporaryDir folder;
    Capture capture = makeCapture();
    capture.image = QImage(fixturePath(QStringLiteral("shot-5120x2880.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(capture.image.isNull());
    // The rect is half the pixel size each way, 5120 / 2 by 2880 / 2, which makes this a capture
    // with two pixels to the point.
    capture.rect = Rect(0, 0, 2560, 1440);
    auto model = fixture.makeModel(capture, withBackground(true));
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    // Taken now because the model is gone by the time the decoded file is measured.
    const QSize expected = model->outputImage().size();
    fillSheet(*model, optionsIn(folder.path(), ExportFormat::avif), QStringLiteral("Closed"));
    model->save();
    // Destroys the model while its save is under way. The write must therefore hold all it needs
    // itself and not reach back into the model.
    model.reset();
    finishTasks();

    ASSERT_EQ(entries(folder.path()), QStringList { QStringLiteral("Closed.avif") });
    EXPECT_TRUE(fixture.dialogs().alerts.empty());
    const QString decoded = folder.filePath(QStringLiteral("decoded.png"));
    QProcess avifdec;
    // Needs the avifdec tool on the PATH. Its output goes into the same folder, so the folder
    // listing has to be checked before this step.
    avifdec.start(QStringLiteral("avifdec"), { folder.filePath(QStringLiteral("Closed.avif")), decoded });
    ASSERT_TRUE(avifdec.waitForFinished(60000));
    EXPECT_EQ(avifdec.exitCode(), 0) << avifdec.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(decoded).size(), expected);
}

}
