// The export sheet's two steps: opening it from the stored choices, and saving the output as a file.
#include "editor/EditorModel.h"
#include "export/ExportEncoder.h"
#include "export/ExportFileName.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <expected>

namespace pixoranda {

namespace {

std::expected<void, QString> writeExport(const QImage& shot, const OutputRecipe& recipe, const ExportOptions& options,
    double scale, const QString& path, AtomicFile::Existing existing)
{
    const std::optional<QByteArray> data = encodeExport(shot, recipe, options, scale);
    const QFileInfo file(path);
    if (!data)
        return std::unexpected(QStringLiteral("The file “%1” couldn’t be saved.").arg(file.fileName()));
    // A fresh account often has no Desktop yet; a folder the user picked must exist already.
    if (options.folder != ExportFolder::other)
        QDir().mkpath(file.absolutePath());
    if (existing == AtomicFile::Existing::keep)
        return AtomicFile::write(path, *data, std::nullopt, existing);
    // The user chose to replace what is there: through a link of theirs, the file it names.
    const std::expected<QString, QString> target = AtomicFile::linkedFile(path);
    if (!target)
        return std::unexpected(target.error());
    return AtomicFile::write(*target, *data, std::nullopt, existing);
}

}

void EditorModel::openExport()
{
    if (m_showsExport)
        return;
    commitTextDraft(false);
    // Every opening starts from the last saved choices, not from what an unsaved sheet was left at.
    setExportOptions(ExportOptions::load(m_platform.preferences));
    setExportName(defaultExportName(m_capture.date));
    setShowsExport(true);
}

void EditorModel::save()
{
    const std::optional<QString> folder = m_exportOptions.folderURL();
    if (!folder)
        return;
    // The cleaned name has no "/" and no leading dot: nothing lands outside the chosen folder.
    const QString name = exportFileName(m_exportName, m_exportOptions.format);
    const QString path = QDir(*folder).filePath(name);
    // Any entry of that name counts, a dangling symlink too: the rename would replace it.
    const QFileInfo existing(path);
    const bool replaces = existing.exists() || existing.isSymLink();
    if (replaces && !confirmReplace(path))
        return;
    // Only what the user agreed to replace is replaced: a file that appears meanwhile is kept.
    const AtomicFile::Existing atTarget = replaces ? AtomicFile::Existing::replace : AtomicFile::Existing::keep;
    m_exportOptions.save(m_platform.preferences);
    setShowsExport(false);

    ++m_savesRunning;
    m_flashTask = {};
    setCopyState(CopyState::saving);

    // The write holds its own copies of the picture and the options: a window closed meanwhile
    // still gets its file, and quitting waits for the global pool.
    QPointer<EditorModel> model(this);
    DesktopDialogs& dialogs = m_platform.dialogs;
    QThreadPool::globalInstance()->start([model, &dialogs, shot = m_capture.image, recipe = outputRecipe(),
                                             options = m_exportOptions, scale = m_capture.pixelDensity(), path, name, atTarget] {
        std::expected<void, QString> written = writeExport(shot, recipe, options, scale, path, atTarget);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, &dialogs, written = std::move(written), name] {
                if (model)
                    model->saveFinished(written.has_value());
                if (!written)
                    dialogs.showAlert(QStringLiteral("Couldn't save ") + name, written.error());
            },
            Qt::QueuedConnection);
    });
}

void EditorModel::saveFinished(bool written)
{
    --m_savesRunning;
    if (written)
        flashCopyState(CopyState::saved);
    else if (m_copyState == CopyState::saving)
        setCopyState(m_savesRunning ? CopyState::saving : CopyState::idle);
}

bool EditorModel::confirmReplace(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const DesktopDialogs::Question question {
        .message = QStringLiteral("“%1” already exists. Replace it?").arg(name),
        .informativeText = QStringLiteral("Replacing it will overwrite its contents."),
        .buttons = { QStringLiteral("Cancel"), QStringLiteral("Replace") },
        .defaultButton = 0,
    };
    return m_platform.dialogs.ask(question) == 1;
}

}
