#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>

namespace pixoranda {

// Once the application has shown no window for a while (the last editor or the welcome window
// closed, or the launch is over), the caches drawn for windows (ours and Qt's pixmap cache) are
// emptied, the screen grab's shared pages are let go, and the memory they and the windows freed
// goes back to the system. The wait lets the idle pools' threads end first, so what they freed
// goes too.
class IdleMemoryRelease final : public QObject {
public:
    static constexpr std::chrono::milliseconds defaultQuiet { 8000 };

    explicit IdleMemoryRelease(std::chrono::milliseconds quiet = defaultQuiet, QObject* parent = nullptr);

    // Releases now, unless a window shows: then the next window's closing starts the wait again.
    bool releaseUnlessAWindowShows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_quiet;
};

}
