#pragma once
#include <QRect>
#include <QString>
#include <optional>
#include <cstdint>
#include <vector>

class QScreen;
struct xcb_connection_t;

namespace pixoranda {

// One monitor of the X screen as RandR 1.5 describes it: the part of the root window one display
// shows, in X pixels. Qt builds its screens from the same list, so a QScreen finds its monitor by
// name; the monitor gives the screen's place in root-window pixels, which Qt's device-independent
// geometry does not show once a scale factor applies.
struct Monitor {
    QString name;
    QRect geometry; // root-window pixels
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;

    // The active monitors in the server's order. Without RandR 1.5 the whole root window is one
    // primary monitor with an empty name; without X, the list is empty.
    static std::vector<Monitor> list(xcb_connection_t* connection, std::uint32_t root);
    static std::vector<Monitor> list(); // on the application's own connection

    // The monitor of a Qt screen: the one of the same name, else the one at the screen's native
    // top-left corner (Qt keeps it when it scales a screen's size).
    static std::optional<Monitor> forScreen(const QScreen& screen, const std::vector<Monitor>& monitors);
    // The same from what was read of a screen (its name and native top-left), on any thread.
    static std::optional<Monitor> forScreen(const QString& screenName, QPoint screenTopLeft, const std::vector<Monitor>& monitors);
};

}
