#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>

namespace pixoranda {

// Another client may destroy a window of ours outright (`xdotool windowclose`, a misbehaving
// window manager). Qt does not notice: the window still counts as shown, so it would stay in our
// lists of open windows and be hidden and shown again around every capture. This watch closes such
// a window as its close button would (the window's own close handling runs, and it lets go of what
// it holds), then lets go of the dead native window, so that a window shown again later gets a new
// one. Installed once per process, on the GUI thread.
class X11WindowDestroyWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    // Starts watching; later calls do nothing. Nothing happens without X.
    static void install();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11WindowDestroyWatch() = default;
    void closeDestroyed(quintptr nativeWindow);
};

}
