// Real picture data on the clipboard: the explicit copy and the final copy that outlives the window.
#include "editor/EditorModel.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "platform/SerialQueue.h"
#include "render/AnnotationRenderer.h"
#include "render/ClipboardWriter.h"
#include "render/LiveClipboardProvider.h"

#include <QPointer>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace pixoranda {

namespace {

using Payload = ClipboardWriter::Payload;

// A picture for the clipboard, made on the pool from the state of one revision of the output.
struct ClipboardPicture {
    QImage shot;
    OutputRecipe recipe;
    double scale = 1;
    int revision = 0;
    // The live promise, which follows every edit: the picture is current while its revision stays.
    std::shared_ptr<const LiveClipboardProvider> promise;
    std::function<void()> made;
};

// The renders under way and the landings they made, which the GUI thread has not yet run. Each
// landing runs once: on the GUI thread as soon as it gets to it, or in the quit, which waits for
// the renders (the event loop has stopped by then).
struct Landings {
    std::mutex mutex;
    std::condition_variable rendered;
    int rendering = 0;
    std::vector<std::function<void()>> ready;

    void runReady()
    {
        std::vector<std::function<void()>> taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(ready);
        }
        for (const std::function<void()>& land : taken)
            land();
    }
};

Landings& landings()
{
    static Landings kept;
    return kept;
}

// Renders the picture on the pool, then calls `land` on the GUI thread with its payload (none when
// it could not be made) and whether it still shows the current revision. That is the one rule of
// every picture written to the clipboard, whatever asked for it: one an edit overtook would put
// an older picture over the promise, which shows the edit. Queued on the application, not on the
// model: a final copy lands also when its window was closed meanwhile.
void renderThenLand(ClipboardPicture picture, std::function<void(std::optional<Payload> payload, bool current)> land)
{
    {
        const std::lock_guard lock(landings().mutex);
        ++landings().rendering;
    }
    QThreadPool::globalInstance()->start([picture = std::move(picture), land = std::move(land)]() mutable {
        std::optional<Payload> payload
            = ClipboardWriter::payload(AnnotationRenderer::renderOutput(picture.shot, picture.recipe, picture.scale), picture.scale);
        if (picture.made)
            picture.made();
        // The promise goes along, so that it is let go of on the GUI thread.
        Landings& all = landings();
        {
            const std::lock_guard lock(all.mutex);
            all.ready.push_back([payload = std::move(payload), land = std::move(land), promise = std::move(picture.promise),
                                    revision = picture.revision] { land(payload, promise->revision() == revision); });
            --all.rendering;
        }
        all.rendered.notify_all();
        runOnMain([] { landings().runReady(); });
    });
}

}

void EditorModel::landClipboardRenders()
{
    Landings& all = landings();
    {
        std::unique_lock lock(all.mutex);
        all.rendered.wait(lock, [&all] { return all.rendering == 0; });
    }
    all.runReady();
}

void EditorModel::copyImage()
{
    // The text being typed is part of what the user sees and means to copy.
    commitTextDraft(false);
    CopyRequest request { recipeWithDraftCommitted(), m_capture.pixelDensity(), ++m_copyGeneration, revision(),
        m_platform.pasteboard.changeCount() };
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
    const int generation = request.generation;
    const int askedOver = request.changeCount;
    ClipboardPicture picture { m_capture.image, std::move(request.recipe), request.scale, request.revision, m_liveProvider,
        clipboardPictureMade };
    renderThenLand(std::move(picture), [model, generation, askedOver](std::optional<Payload> payload, bool current) {
        if (!model)
            return;
        model->m_copyRendering = false;
        if (model->m_waitingCopy) {
            model->startCopy(*std::exchange(model->m_waitingCopy, std::nullopt));
            return;
        }
        // Overtaken by a newer copy, or by an edit whose promise already shows it: no word.
        if (model->m_copyGeneration != generation || !current)
            return;
        // Overtaken by another application's copy, or another window's, made since the copy was
        // asked for: theirs is the newer, and stays, again without a word.
        GeneralPasteboard& pasteboard = model->m_platform.pasteboard;
        const int now = pasteboard.changeCount();
        if (now != askedOver && model->m_ownedChangeCount != now)
            return;
        const std::optional<int> count = payload ? pasteboard.write(payload->png, payload->tiff) : std::nullopt;
        if (!count) {
            model->flashCopyState(CopyState::failed);
            return;
        }
        model->m_ownedChangeCount = count;
        model->m_liveOwnsClipboard = false;
        model->m_editedSinceFinal = false;
        model->flashCopyState(CopyState::copied);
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
    ClipboardPicture picture { m_capture.image, recipeWithDraftCommitted(), m_capture.pixelDensity(), revision(), m_liveProvider,
        clipboardPictureMade };
    renderThenLand(std::move(picture), [model, &pasteboard, &marks, expected](std::optional<Payload> payload, bool current) {
        // Someone copied meanwhile: theirs stays.
        if (!payload || pasteboard.changeCount() != expected)
            return;
        // Edited since: the promise stays, and the window's next leaving or closing finalises it.
        if (!current) {
            if (model)
                model->m_editedSinceFinal = true;
            return;
        }
        const std::optional<int> count = pasteboard.write(payload->png, payload->tiff);
        if (count)
            marks.clipboardRewritten(expected, *count);
        if (count && model) {
            model->m_ownedChangeCount = count;
            model->m_liveOwnsClipboard = false;
        }
    });
}

}
