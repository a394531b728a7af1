// What the user has in hand, a mark being dragged or a text being typed, and the late answers
// that wait for it.
#include "editor/EditorModel.h"

#include <utility>

namespace pixoranda {

void EditorModel::whenNothingInHand(std::function<void()> change)
{
    // Behind those already waiting, which run as soon as the current event is done.
    if (hasSomethingInHand() || !m_waitingChanges.empty())
        m_waitingChanges.push_back(std::move(change));
    else
        change();
}

void EditorModel::handEmptied()
{
    // Not from here: whatever ended the drag or the draft (a commit, undo, a click) goes on with
    // the marks first.
    if (!m_waitingChanges.empty())
        QMetaObject::invokeMethod(this, [this] { runWaitingChanges(); }, Qt::QueuedConnection);
}

void EditorModel::runWaitingChanges()
{
    // Each waits again should a new drag or draft have begun by now; the order they came in is kept.
    for (std::function<void()>& change : std::exchange(m_waitingChanges, {}))
        whenNothingInHand(std::move(change));
}

}
