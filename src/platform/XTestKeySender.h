#pragma once
#include <Qt>
#include <cstdint>

namespace pixoranda {

// Key strokes typed on the user's behalf: XTest fake key events on Qt's connection, which the
// server delivers to the window with the keyboard focus exactly as if they came from the
// keyboard. Keys are found by symbol in the server's key map at each call, so they follow the
// layout in use. Where X or its XTEST extension is missing nothing is sent.
namespace XTestKeySender {

// True when X is available and its server has the XTEST extension.
bool isAvailable();

// Presses the modifiers' keys, presses and releases the key, then releases the modifiers in the
// reverse order, without pause. keySymbol is the symbol of the unshifted key ("i", 0x69, also for
// Ctrl+Shift+I). Modifiers the user already holds stay held and add to the stroke. False when
// nothing was sent: no X, no XTEST, or the key or a modifier is not on the keyboard.
bool postKeyStroke(uint32_t keySymbol, Qt::KeyboardModifiers modifiers = {});

// Ctrl, Alt, Meta (the Super key) and Shift as the server holds them now, from any keyboard;
// none without X.
Qt::KeyboardModifiers heldModifiers();

// True while the key is down on any keyboard. The server takes a synthetic press of a key that is
// already down for a repeat and drops it, so a stroke must wait for the user to let the key go.
bool isKeyDown(uint32_t keySymbol);
// Releases the key when it is down (with the same limit as below for physical keyboards).
void releaseKey(uint32_t keySymbol);

// Releases every Ctrl, Alt, Super and Shift key that is down, so that a stroke posted next carries
// only its own modifiers. The server drops the releases of keys that only a physical keyboard
// holds down; they come up when the user lets go.
void releaseHeldModifiers();

}

}
