#pragma once
// Editor windows over an in-memory desktop: preferences in a file of their own, a picture store in
// a folder of its own, a clock that moves only when told, a clipboard in memory, dialogs that
// count beeps and a marks pasteboard of its own.
#include "editor/EditorPlatform.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "editorwindow/EditorWindowController.h"
#include "platform/DesktopDialogs.h"
#include "platform/ManualClock.h"
#include "platform/Preferences.h"
#include "render/ImageLayerStore.h"

#include <QTemporaryDir>
#include <memory>

namespace pixoranda::test {

class CountingDialogs final : public DesktopDialogs {
public:
    void beep() override { ++beeps; }
    void showAlert(const QString&, const QString&) override { ++alerts; }
    int ask(const Question& question) override { return question.defaultButton; }
    QStringList chooseImageFiles(const QString&, bool) override { return {}; }

    int beeps = 0;
    int alerts = 0;
};

class WindowFixture {
public:
    WindowFixture();
    // Lets the final clipboard writes of closed windows land first: they write to this clipboard.
    ~WindowFixture();

    Preferences& preferences() { return *m_preferences; }
    ManualClock& clock() { return m_clock; }
    MemoryPasteboard& pasteboard() { return m_pasteboard; }
    CountingDialogs& dialogs() { return m_dialogs; }
    MarksPasteboard& marks() { return m_marks; }
    EditorPlatform platform() { return { *m_preferences, *m_imageLayers, m_clock, m_pasteboard, m_dialogs, m_marks }; }

    std::unique_ptr<EditorWindowController> makeController(Capture capture);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ImageLayerStore> m_imageLayers;
    ManualClock m_clock;
    MemoryPasteboard m_pasteboard;
    CountingDialogs m_dialogs;
    MarksPasteboard m_marks;
};

}
