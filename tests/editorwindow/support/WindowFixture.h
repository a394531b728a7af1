#pragma once
// Editor windows over an in-memory desktop.
#include "editorwindow/EditorWindowController.h"
#include "support/EditorPlatformFixture.h"

#include <memory>

namespace pixoranda::test {

class WindowFixture : public EditorPlatformFixture {
public:
    // Lets the final clipboard writes of closed windows land first: they write to this clipboard.
    ~WindowFixture();

    std::unique_ptr<EditorWindowController> makeController(Capture capture);
};

}
