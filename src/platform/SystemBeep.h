#pragma once

namespace pixoranda {

// What the last beep sounded as.
enum class BeepSound { eventSound, xBell, none };

// The system beep: every beep of the application goes through here. Plays the desktop's "bell"
// event sound from its sound theme, because the X bell alone is muted on most desktops and a
// failed action would then say nothing. Falls back to the X bell when no event sound can be
// played (no sound server or card, no theme); `none` when there is no X display either. GUI thread.
BeepSound playSystemBeep();

}
