#pragma once

namespace pixoranda {

// Whether a compositing manager draws the screen. Without one, a translucent window shows nothing
// of what lies under it, so a see-through overlay must paint a frozen picture of the screen instead.
namespace Compositor {

// True when the `_NET_WM_CM_S<screen>` selection has an owner; false without X.
bool isRunning();

}

}
