#pragma once
#include <QByteArray>

namespace pixoranda {

// Which of the events the window system sends us come from the person at the screen: their input
// to us (keys, the hot keys, clicks and pointer moves over our windows) and our own windows being
// mapped, exposed or resized. The rest is other clients' traffic that reaches us all day: window
// managers, panels, pagers and clocks change properties of the root window, pingers send client
// messages, the pointer enters and leaves the root.
namespace X11UserEvents {

// For a native event as Qt's event filters receive it; false for anything but an xcb event.
bool isFromTheUser(const QByteArray& eventType, const void* message);

}

}
