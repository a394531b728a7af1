#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <utility>
#include <vector>

namespace pixoranda {

// A copy of what another client holds on the CLIPBOARD selection, read over an X connection of its
// own. Qt's own clipboard reads on the GUI thread and waits up to 5 s for each format, so an owner
// that announces formats and never sends them would freeze the application; here only the calling
// thread waits, and never past one deadline for the whole read.
namespace X11ClipboardReader {

// Each format under the name a QMimeData gives it ("text/plain" for the X string targets), with
// the bytes its owner sent, in the owner's order.
using Formats = std::vector<std::pair<QString, QByteArray>>;

// Who holds the clipboard, as the X server says now. Qt learns that it lost the clipboard only
// when it gets to the event, so its own answer can be stale. Cheap: one round trip to the server.
enum class Owner { none, thisProcess, otherClient };
Owner owner();

// Every format the owner sends before the deadline. The targets of the selection protocol itself
// (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS), those that ask the owner to act (DELETE, INSERT_*)
// and the X resources (PIXMAP, …) are not asked for; a format the owner refuses, or that has not
// fully arrived by the deadline, is left out. Empty when there is no owner or no display. Blocks:
// call it off the GUI thread.
Formats read(QDeadlineTimer deadline);

}

}
