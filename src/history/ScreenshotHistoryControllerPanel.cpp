/*
 * Carries a panel session from the hot key to the paste. openPanel remembers the application in
 * front and copies the library's list; until the panel closes, moving, deleting and drawing work
 * on that copy, which libraryChanged renews. Keys reach keyFromPanel from the panel itself or
 * through KeyMonitor, and letting go of a modifier leads to pasteSelected. Files are normally read
 * on the m_readers pool, and the results are posted back to the GUI thread, the only one that
 * touches the controller's members. stateChanged tells the view to look again.
 */
#include "history/ScreenshotHistoryController.h"

#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotHistoryPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>

namespace pixoranda {

namespace {

// All three have to be down for the panel to stay open. The checks mask with this value first, so
// an additional Shift makes no difference.
constexpr Qt::KeyboardModifiers panelModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The application-level key-down monitor: every key press delivered to one of our widgets outside
// the panel goes to `handle`, and ends there when it answers true.
class KeyMonitor final : public QObject {
public:
    KeyMonitor(QWidget* panel, std::function<bool(const QKeyEvent&)> handle) : m_panel(panel), m_handle(std::move(handle))
    {
        // A filter on the application object sees the events of all objects in the GUI thread.
        // QObject's destructor removes it, so destroying the monitor is enough to end it.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Widgets only: the same press reaches the window first, then the widget with the focus.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (static_cast<QWidget*>(watched)->window() == m_panel)
            return false; // the panel's own keys take the panel's route
        return m_handle(*static_cast<QKeyEvent*>(event));
    }

private:
    QPointer<QWidget> m_panel;
    std::function<bool(const QKeyEvent&)> m_handle;
};

}

std::unique_ptr<ScreenshotHistoryPanel> ScreenshotHistoryController::makePanel()
{
    auto panel = std::make_unique<ScreenshotHistoryPanel>(this);
    const QPointer<ScreenshotHistoryController> self(this);
    panel->onKeyDown = [self](const QKeyEvent& event) {
        if (!self)
            return false;
        self->keyFromPanel(event, "panel");
        return true;
    };
    // A released modifier is still in its own event's flags: the state is read from the server.
    panel->onFlagsChanged = [self](Qt::KeyboardModifiers) { if (self) self->modifierKeyChanged(); };
    return panel;
}

QString ScreenshotHistoryController::modifierText(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        names << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        names << QStringLiteral("Super");
    return names.isEmpty() ? QStringLiteral("no modifiers") : names.join(QLatin1Char('+'));
}

bool ScreenshotHistoryController::isPanelVisible() const { return m_panel && m_panel->isVisible(); }

std::optional<ScreenshotItem> ScreenshotHistoryController::selectedItem() const
{
    // An empty list keeps m_selected at 0, so the upper bound also covers the case of no items.
    if (m_selected < 0 || m_selected >= int(m_items.size()))
        return std::nullopt;
    return m_items[size_t(m_selected)];
}

std::vector<int> ScreenshotHistoryController::visibleItems() const
{
    const int count = int(m_items.size());
    if (count == 0)
        return {};
    // A window of at most nine indices with the selection in the middle, moved inwards at the
    // ends. With 20 items and 10 selected it runs from 6 to 14, with 19 selected from 11 to 19;
    // with 3 items it is 0 to 2.
    const int start = std::max(0, std::min(count - 9, m_selected - 4));
    const int end = std::min(start + 8, count - 1);
    std::vector<int> indices;
    // Index 0 is the newest shot, so counting down puts the oldest first.
    for (int index = end; index >= start; --index)
        indices.push_back(index);
    return indices;
}

void ScreenshotHistoryController::hotKeyPressed()
{
    if (isPanelVisible())
        moveSelection(Direction::older);
    else
        openPanel();
}

QString ScreenshotHistoryController::previousAppName() const
{
    if (!m_previousApp)
        return QStringLiteral("none");
    const QString name = m_services.applicationName(*m_previousApp);
    return name.isEmpty() ? QStringLiteral("none") : logSafe(name);
}

void ScreenshotHistoryController::openPanel()
{
    // Has to be asked before the panel is presented, as the panel itself could be the active
    // window afterwards.
    m_previousApp = m_services.frontmost();
    m_items = m_library->items();
    m_selected = 0;
    // Forgets failed pictures whose files have left the history, so that the map does not grow
    // from one opening to the next.
    std::erase_if(m_missing, [this](const auto& missing) {
        return std::ranges::none_of(m_items, [&](const ScreenshotItem& item) { return item.file == missing.first; });
    });
    if (!m_panel)
        m_panel = makePanel();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt returns null when the pointer lies on no screen, for instance in a gap between two
    // monitors.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        m_panel->move(visible.x() + visible.width() / 2 - 340, visible.y() + visible.height() / 2 - 250);
    }
    const bool key = m_panel->present();
    if (!m_keyMonitor) {
        const QPointer<ScreenshotHistoryController> self(this);
        m_keyMonitor = std::make_unique<KeyMonitor>(m_panel.get(), [self](const QKeyEvent& event) {
            if (!self || !self->isPanelVisible())
                return false;
            // A modifier press is not a command: it only causes the held state to be read again,
            // and it is left out of the key log.
            if (ScreenshotHistoryPanel::isModifierKey(event.key()))
                self->modifierKeyChanged();
            else
                self->keyFromPanel(event, "app");
            return true;
        });
    }
    emit stateChanged();
    log(QStringLiteral("Panel opened (%1 shot(s)), previous app: %2, key: %3")
            .arg(QString::number(m_items.size()), previousAppName(), key ? QStringLiteral("true") : QStringLiteral("false")));
    // On a quick press the modifiers can be up again before the panel gets the keyboard, and then
    // no release reaches it. So the real state is asked for once, after 120 ms.
    if (m_checksModifiersOnOpen) {
        const QPointer<ScreenshotHistoryController> self(this);
        QTimer::singleShot(120, this, [self] { if (self) self->quickPressCheck(); });
    }
}

bool ScreenshotHistoryController::quickPressCheck()
{
    // Nothing to do when the panel has closed in the meantime or the three modifiers are still
    // held; from then on their release is noticed by modifiersChanged.
    if (!isPanelVisible() || (m_services.heldModifiers() & panelModifiers) == panelModifiers)
        return false;
    pasteSelected(QStringLiteral("Ctrl+Alt+Super released (quick press)"));
    return true;
}

void ScreenshotHistoryController::closePanel(const QString& reason)
{
    // Makes a second close harmless, with no extra log line or signal.
    if (!isPanelVisible())
        return;
    m_panel->dismiss();
    m_keyMonitor.reset();
    // Frees the decoded pictures. m_loading stays as it is, since those reads are still under way
    // and each removes its own entry when it ends.
    m_images.clear();
    emit stateChanged();
    log(QStringLiteral("Panel closed: ") + reason);
}

void ScreenshotHistoryController::keyFromPanel(int keyCode, const QString& keyName, bool isRepeat,
    Qt::KeyboardModifiers modifiers, const char* route)
{
    log(QStringLiteral("Key ") + keyName + (isRepeat ? QStringLiteral(" (repeat)") : QString()) + QStringLiteral(" with ")
        + modifierText(modifiers) + QStringLiteral(" [") + QLatin1String(route) + QLatin1Char(']'));
    // While the panel holds the keyboard the hot key no longer reaches the root grab.
    if (keyCode == keyV && (modifiers & panelModifiers) == panelModifiers) {
        // Holding V down must not run through the whole list, so only a fresh press steps. A V
        // without the three modifiers goes on to handleKey, which ignores it.
        if (!isRepeat)
            hotKeyPressed();
        return;
    }
    handleKey(keyCode, isRepeat);
}

void ScreenshotHistoryController::keyFromPanel(const QKeyEvent& event, const char* route)
{
    keyFromPanel(ScreenshotHistoryPanel::keyCode(event.key()), ScreenshotHistoryPanel::keyName(event.key()), event.isAutoRepeat(),
        event.modifiers(), route);
}

bool ScreenshotHistoryController::handleKey(int keyCode, bool isRepeat)
{
    // Deleting, opening and pasting ignore auto-repeat, so holding Delete removes one shot and not
    // the next ones too. The arrow keys accept it and keep moving. Unknown keys do nothing but are
    // still answered with true.
    switch (keyCode) {
    case keyX:
    case keyBackspace:
    case keyDelete:
        if (!isRepeat)
            deleteSelected();
        break;
    case keyI:
        if (!isRepeat)
            openSelectedInEditor();
        break;
    case keyReturn:
    case keyEnter:
        if (!isRepeat)
            pasteSelected(QStringLiteral("↩"));
        break;
    case keyEscape: closePanel(QStringLiteral("Escape")); break;
    case keyLeft: moveSelection(Direction::older); break;
    case keyRight: moveSelection(Direction::newer); break;
    default: break;
    }
    return true;
}

void ScreenshotHistoryController::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    // Releasing any one of the three is enough. The paste closes the panel, so the releases of the
    // other two find it gone and do not paste again.
    if (isPanelVisible() && (modifiers & panelModifiers) != panelModifiers)
        pasteSelected(QStringLiteral("Ctrl+Alt+Super released"));
}

void ScreenshotHistoryController::moveSelection(Direction direction)
{
    if (m_items.empty())
        return;
    const int count = int(m_items.size());
    // The selection stops at both ends and does not wrap: with 3 items and index 2 selected, older
    // gives min(2, 3) = 2.
    m_selected = direction == Direction::older ? std::min(count - 1, m_selected + 1) : std::max(0, m_selected - 1);
    emit stateChanged();
}

void ScreenshotHistoryController::pasteSelected(const QString& reason)
{
    if (!isPanelVisible())
        return;
    const std::optional<ScreenshotItem> item = selectedItem();
    if (!item) {
        closePanel(QStringLiteral("nothing to paste"));
        return;
    }
    // Copied, because the panel may be opened again over another application while the picture is
    // still being read, which would overwrite m_previousApp.
    const std::optional<FrontmostApplication> target = m_previousApp;
    closePanel(QStringLiteral("paste (") + reason + QLatin1Char(')'));
    const QPointer<ScreenshotHistoryController> self(this);
    // Runs on the GUI thread in both cases. An empty result means the file could not be read, and
    // the user hears a beep, as the panel is already closed.
    auto deliver = [self, item = *item, target](std::optional<QByteArray> png) {
        if (!self)
            return;
        if (png) {
            self->m_pasteService->paste(*png, target);
            return;
        }
        self->m_log.record(ScreenshotHistoryLog::Kind::warning,
            QStringLiteral("Couldn't read ") + logSafe(item.file) + QStringLiteral(" for pasting"));
        self->m_services.beep();
    };
    // pngData takes only a plain name inside the history folder.
    if (m_services.decodeOnCallingThread) {
        deliver(m_library->pngData(*item));
        return;
    }
    // The worker gets the library and not the controller. The plain pointer stays valid because
    // the destructor drains m_readers before the library goes.
    ScreenshotLibrary* library = m_library.get();
    m_readers.start([library, item = *item, deliver] {
        std::optional<QByteArray> png = library->pngData(item);
        // Posted to the application object, which does not depend on the controller being alive;
        // deliver then checks that on the GUI thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [deliver, png = std::move(png)] { deliver(png); },
            Qt::QueuedConnection);
    });
}

void ScreenshotHistoryController::openSelectedInEditor()
{
    const std::optional<ScreenshotItem> item = selectedItem();
    if (!item) {
        closePanel(QStringLiteral("nothing to open"));
        return;
    }
    closePanel(QStringLiteral("open in editor"));
    log(QStringLiteral("Opening ") + logSafe(item->file) + QStringLiteral(" in the editor"));
    // The path is put together here, so the name has to be a plain file name first. Without a
    // handler nothing more happens than the closing of the panel.
    if (openInEditor && isPlainFileName(item->file))
        openInEditor(m_library->folder() + QLatin1Char('/') + item->file);
}

void ScreenshotHistoryController::deleteSelected()
{
    const std::optional<ScreenshotItem> item = selectedItem();
    if (!item)
        return;
    log(QStringLiteral("Delete: removing ") + logSafe(item->file));
    m_library->deleteItem(*item);
    m_items.erase(m_items.begin() + m_selected);
    // The index stays, so the next older shot moves into the selection. After the oldest of 3 is
    // deleted, index 2 becomes min(1, 2) = 1, and an empty list gives 0.
    m_selected = std::min(std::max(int(m_items.size()) - 1, 0), m_selected);
    emit stateChanged();
    if (m_items.empty())
        closePanel(QStringLiteral("history empty"));
}

void ScreenshotHistoryController::libraryChanged()
{
    // A hidden panel needs no update, since openPanel fetches the list anew.
    if (!isPanelVisible())
        return;
    const std::optional<ScreenshotItem> kept = selectedItem();
    m_items = m_library->items();
    // The selection follows the file, not the index: when one new shot arrives in front, index 2
    // becomes 3. If the selected file is gone, the newest shot is selected.
    m_selected = 0;
    if (kept)
        for (size_t index = 0; index < m_items.size(); ++index)
            if (m_items[index].file == kept->file) {
                m_selected = int(index);
                break;
            }
    emit stateChanged();
}

bool ScreenshotHistoryController::isMissing(const ScreenshotItem& item) const { return m_missing.contains(item.file); }

// Does not hand over a fresh decode directly: it returns the cached picture, or nothing and starts
// a decode where one is due. When that ends, stateChanged brings the view back to ask again.
std::optional<QImage> ScreenshotHistoryController::thumbnail(const ScreenshotItem& item, ImageSize size)
{
    const QString smallKey = item.file + QStringLiteral("-small");
    const QString largeKey = item.file + QStringLiteral("-large");
    const QString& key = size == ImageSize::small ? smallKey : largeKey;
    if (const auto found = m_images.find(key); found != m_images.end())
        return found->second;
    // One decode of a file at a time: when it fails, the other size is not tried on the same file.
    if (m_loading.contains(smallKey) || m_loading.contains(largeKey))
        return std::nullopt;
    const QString path = m_library->folder() + QLatin1Char('/') + item.file;
    // A file that was gone has an empty stamp, and while it stays gone the two empty stamps are
    // equal and no read starts. Once it appears they differ, the entry is dropped and the decode
    // is tried again.
    if (const auto missing = m_missing.find(item.file); missing != m_missing.end()) {
        // A look at the file's stamp, never a read, until it changes.
        if (isPlainFileName(item.file) && fileStamp(path) == missing->second)
            return std::nullopt;
        m_missing.erase(missing);
    }
    m_loading.insert(key);
    const int pixels = size == ImageSize::small ? ScreenshotLibrary::smallThumbnail : ScreenshotLibrary::largeThumbnail;
    const QPointer<ScreenshotHistoryController> self(this);
    // The stamp from before the read: a file that changes while it is read is tried again.
    const std::optional<FileStamp> before = isPlainFileName(item.file) ? fileStamp(path) : std::nullopt;
    auto deliver = [self, key, file = item.file, before](std::optional<QImage> image) {
        if (!self)
            return;
        // Comes before the early returns below, because an entry left behind would block both
        // sizes of this file from being loaded again.
        self->m_loading.erase(key);
        if (!image) {
            self->m_missing[file] = before;
            emit self->stateChanged();
            return;
        }
        // A result that arrives after the panel closed is dropped.
        if (!self->isPanelVisible())
            return;
        // With a ratio of 2, a picture 400 pixels wide would count as 200 wide when drawn; a ratio
        // of 1 makes its size equal its pixels.
        image->setDevicePixelRatio(1);
        self->m_images[key] = *image;
        emit self->stateChanged();
    };
    ScreenshotLibrary* library = m_library.get();
    if (m_services.decodeOnCallingThread) {
        // The decode runs right here, but its result is still posted, so stateChanged is not
        // emitted while the caller is inside this method.
        QMetaObject::invokeMethod(this, [deliver, image = library->thumbnail(item, pixels)] { deliver(image); }, Qt::QueuedConnection);
        return std::nullopt;
    }
    m_readers.start([library, item, pixels, deliver] {
        std::optional<QImage> image = library->thumbnail(item, pixels);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [deliver, image = std::move(image)] { deliver(image); },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

}
