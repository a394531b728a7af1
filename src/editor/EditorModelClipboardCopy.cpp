// Real picture data on the clipboard: the explicit copy and the final copy that outlives the window.
#include "editor/EditorModel.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "render/AnnotationRenderer.h"
#include "render/ClipboardWriter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <utility>

namespace pixoranda {

namespace {

std::optional<ClipboardWriter::Payload> renderPayload(const QImage& shot, const OutputRecipe& recipe, double scale)
{
    return ClipboardWriter::payload(AnnotationRenderer::renderOutput(shot, recipe, scale), scale);
}

}

void EditorModel::copyImage()
{
    // The text being typed is part of what the user sees and means to copy.
    commitTextDraft(false);
    CopyRequest request { recipeWithDraftCommitted(), m_capture.pixelDensity(), ++m_copyGeneration };
    // Held keys and quick clicks ask far faster than a large shot renders: rendering each would
    // keep every core busy long after the last one was asked for.
    if (m_copyRendering) {
        m_waitingCopy = std::move(request);
        return;
    }
    startCopy(std::move(request));
}

void EditorModel::startCopy(CopyRequest request)
{
    m_copyRendering = true;
    ++m_copyRenders;
    QPointer<EditorModel> model(this);
    QThreadPool::globalInstance()->start([model, shot = m_capture.image, request = std::move(request)] {
        std::optional<ClipboardWriter::Payload> payload = renderPayload(shot, request.recipe, request.scale);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, payload = std::move(payload), generation = request.generation] {
                if (!model)
                    return;
                model->m_copyRendering = false;
                if (model->m_waitingCopy) {
                    model->startCopy(*std::exchange(model->m_waitingCopy, std::nullopt));
                    return;
                }
                if (model->m_copyGeneration != generation)
                    return;
                const std::optional<int> count
                    = payload ? model->m_platform.pasteboard.write(payload->png, payload->tiff) : std::nullopt;
                if (!count) {
                    model->flashCopyState(CopyState::failed);
                    return;
                }
                model->m_ownedChangeCount = count;
                model->m_liveOwnsClipboard = false;
                model->m_editedSinceFinal = false;
                model->flashCopyState(CopyState::copied);
            },
            Qt::QueuedConnection);
    });
}

void EditorModel::finalizeClipboard()
{
    // Left before its first frame: the opening picture still goes to the clipboard, as data.
    publishOpeningCopy();
    GeneralPasteboard& pasteboard = m_platform.pasteboard;
    if (!m_editedSinceFinal || !m_ownedChangeCount || *m_ownedChangeCount != pasteboard.changeCount())
        return;
    m_editedSinceFinal = false;
    const int expected = *m_ownedChangeCount;
    QPointer<EditorModel> model(this);
    MarksPasteboard& marks = m_platform.marks;
    QThreadPool::globalInstance()->start([model, &pasteboard, &marks, shot = m_capture.image, recipe = recipeWithDraftCommitted(),
                                             scale = m_capture.pixelDensity(), expected] {
        std::optional<ClipboardWriter::Payload> payload = renderPayload(shot, recipe, scale);
        if (!payload)
            return;
        // Queued on the application, not the model: the picture must reach the clipboard even
        // when the window was closed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, &pasteboard, &marks, payload = std::move(*payload), expected] {
                // Someone copied meanwhile: theirs stays.
                if (pasteboard.changeCount() != expected)
                    return;
                const std::optional<int> count = pasteboard.write(payload.png, payload.tiff);
                if (count)
                    marks.clipboardRewritten(expected, *count);
                if (count && model) {
                    model->m_ownedChangeCount = count;
                    model->m_liveOwnsClipboard = false;
                }
            },
            Qt::QueuedConnection);
    });
}

}
