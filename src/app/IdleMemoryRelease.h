#pragma once
#include <QObject>
#include <QTimer>

namespace pixoranda {

// Once the application has shown no window for a while (the last editor or the welcome window
// closed, or the launch is over), the memory they freed goes back to the system. The wait lets the
// idle pools' threads end first, so what they freed goes too.
class IdleMemoryRelease final : public QObject {
public:
    static constexpr int quietMs = 8000;

    explicit IdleMemoryRelease(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseWhenNoWindowShows();

    QTimer m_quiet;
};

}
