#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace pixoranda {

// A copy of what another client holds on the CLIPBOARD selection, read over an X connection of its
// own. Qt's own clipboard reads on the GUI thread and waits up to 5 s for each format, so an owner
// that announces formats and never sends them would freeze the application; here only the calling
// thread waits, and never past one deadline for the whole read, each reply from the server included.
namespace X11ClipboardReader {

// Each format under the name a QMimeData gives it ("text/plain" for the X string targets), with
// the bytes its owner sent, in the owner's order.
using Formats = std::vector<std::pair<QString, QByteArray>>;

// Why an offered format is not in a copy.
enum class LeftOut {
    tooLarge, // it would not fit in what was left of the budget
    late,     // it had not fully arrived by the deadline
};

struct Copy {
    Formats formats; // those that arrived whole, in the owner's order
    std::vector<std::pair<QString, LeftOut>> leftOut; // in the owner's order
    // Something else was copied while it was read: the formats are of a clipboard that is gone.
    bool changedHands = false;
    std::uint32_t owner = 0; // the window that owned the clipboard as the read began; 0 for none
};

// What one copy holds at most: a picture copied from an application that offers it in many forms
// (about 190 MB each at 8000 × 6000) must not be held in all of them.
constexpr qsizetype defaultBudget = qsizetype(64) << 20;

// Who holds the clipboard, as the X server says now. Qt learns that it lost the clipboard only
// when it gets to the event, so its own answer can be stale. Cheap: one round trip to the server.
enum class Owner { none, thisProcess, otherClient };
Owner owner();
// The window that holds the clipboard now, 0 for none: when it is no longer a copy's `owner`,
// something else was copied since. One round trip on the application's connection.
std::uint32_t ownerWindow();

// The formats the owner sends whole before the deadline and within the budget, those a paste
// needs first (text, PNG), then the others in the owner's order. The targets of the selection
// protocol itself (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS), those that ask the owner to act
// (DELETE, INSERT_*) and the X resources (PIXMAP, …) are not asked for, and a format the owner
// refuses is left out without a word. Empty when there is no owner or no display. Blocks: call it
// off the GUI thread.
Copy read(QDeadlineTimer deadline, qsizetype budget = defaultBudget);

}

}
