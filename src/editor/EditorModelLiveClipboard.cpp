// The live clipboard: the lazy promise of the finished picture renewed after every edit.
#include "editor/EditorModel.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "render/LiveClipboardProvider.h"

#include <utility>

namespace pixoranda {

namespace {

constexpr std::chrono::milliseconds copyStatusDuration { 1600 };

}

LiveClipboardProvider& EditorModel::liveProvider()
{
    if (!m_liveProvider)
        m_liveProvider = std::make_shared<LiveClipboardProvider>(m_capture.image, OutputRecipe::plain(), m_capture.pixelDensity());
    return *m_liveProvider;
}

int EditorModel::revision() { return liveProvider().revision(); }

void EditorModel::publishLive()
{
    m_openingCopyHeld = false;
    LiveClipboardProvider& provider = liveProvider();
    provider.setRecipe(outputRecipe());
    m_editedSinceFinal = true;
    // Rewriting the clipboard on every edit would wake every clipboard manager and every waiting
    // paste: it is written only when someone else (or a copy of real data) took it since.
    GeneralPasteboard& pasteboard = m_platform.pasteboard;
    if (!m_liveOwnsClipboard || !m_ownedChangeCount || *m_ownedChangeCount != pasteboard.changeCount()) {
        const int before = pasteboard.changeCount();
        m_ownedChangeCount = pasteboard.declareLive(m_liveProvider);
        m_liveOwnsClipboard = m_ownedChangeCount.has_value();
        if (m_ownedChangeCount)
            m_platform.marks.clipboardRewritten(before, *m_ownedChangeCount);
    }
    flashCopyState(m_ownedChangeCount ? CopyState::copied : CopyState::failed);
}

void EditorModel::publishOpeningCopy()
{
    if (!std::exchange(m_openingCopyHeld, false) || m_ownedChangeCount)
        return;
    publishLive();
}

void EditorModel::flashCopyState(CopyState state)
{
    setCopyState(state);
    // Replacing the call cancels the previous one, and the call goes with the model. A write still
    // running shows again once the flash is over.
    m_flashTask = m_platform.clock.after(copyStatusDuration, [this] { setCopyState(m_savesRunning ? CopyState::saving : CopyState::idle); });
}

}
