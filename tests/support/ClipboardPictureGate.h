#pragma once
// Holds the pictures an editor makes for the clipboard on the pool, once made and before they go
// back to the GUI thread to be written, until the test lets them go: an edit or a close happens
// at exactly that moment.
#include "editor/EditorModel.h"

#include <chrono>
#include <future>
#include <memory>
#include <semaphore>
#include <utility>

namespace pixoranda::test {

class ClipboardPictureGate final {
public:
    explicit ClipboardPictureGate(EditorModel& model)
    {
        // The copies keep the hook, and with it this state, after the model or the gate is gone.
        model.clipboardPictureMade = [state = m_state, opened = m_state->opened.get_future().share()] {
            state->held.release();
            opened.wait();
        };
    }
    ~ClipboardPictureGate() { open(); }
    ClipboardPictureGate(const ClipboardPictureGate&) = delete;
    ClipboardPictureGate& operator=(const ClipboardPictureGate&) = delete;

    // True once one more picture is held there.
    bool waitUntilHeld() { return m_state->held.try_acquire_for(std::chrono::seconds(30)); }
    // Lets the held pictures and every later one go on.
    void open()
    {
        if (!std::exchange(m_open, true))
            m_state->opened.set_value();
    }

private:
    struct State {
        std::promise<void> opened;
        std::counting_semaphore<> held { 0 };
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_open = false;
};

}
