#pragma once
// The C library's allocator keeps what the program frees for its next allocations. A tray
// application that opened a 5K editor and sits idle afterwards should give that memory back.

namespace pixoranda {

// One allocation arena for every thread. Each thread that allocates otherwise gets an arena of its
// own (a dozen drawing workers, Qt's pool), and the free space at the end of such an arena stays
// resident after its thread has ended: only the main arena's can be handed back. Called first
// thing in main, before any thread starts.
void useOneAllocationArena();

// Hands the allocator's free pages back to the system.
void returnFreeMemoryToSystem();

}
