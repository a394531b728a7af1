#pragma once
// An editor's desktop in memory: preferences in a file of their own, a picture store in a folder of
// its own, a clock that moves only when told, a clipboard in memory, dialogs that answer from a
// script and a marks pasteboard of its own. The models and windows made over one fixture share it,
// as the editor windows of one process share the desktop.
#include "editor/EditorPlatform.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "platform/ManualClock.h"
#include "platform/Preferences.h"
#include "render/ImageLayerStore.h"
#include "support/RecordingDialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

namespace pixoranda::test {

class EditorPlatformFixture {
public:
    // A closed window's last clipboard picture is still being made on the pool, and is then queued
    // to write to this fixture's pasteboard: both must end while the pasteboard is still here.
    ~EditorPlatformFixture() { finishClosedWindows(); }

    // Waits for the closed windows' last clipboard pictures to be made and handed over.
    static void finishClosedWindows()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    Preferences& preferences() { return m_preferences; }
    ManualClock& clock() { return m_clock; }
    ImageLayerStore& imageLayers() { return m_imageLayers; }
    MemoryPasteboard& pasteboard() { return m_pasteboard; }
    RecordingDialogs& dialogs() { return m_dialogs; }
    MarksPasteboard& marks() { return m_marks; }
    EditorPlatform platform() { return { m_preferences, m_imageLayers, m_clock, m_pasteboard, m_dialogs, m_marks }; }

private:
    QTemporaryDir m_folder;
    Preferences m_preferences { m_folder.filePath(QStringLiteral("Pixoranda.conf")) };
    ImageLayerStore m_imageLayers { m_folder.filePath(QStringLiteral("Images")) };
    ManualClock m_clock;
    MemoryPasteboard m_pasteboard;
    RecordingDialogs m_dialogs;
    MarksPasteboard m_marks;
};

}
