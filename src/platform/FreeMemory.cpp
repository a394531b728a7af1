/*
 * Thin wrappers over glibc's allocator controls, which act on the whole process.
 */
#include "platform/FreeMemory.h"

#include <malloc.h>

namespace pixoranda {

void useOneAllocationArena() { mallopt(M_ARENA_MAX, 1); }

void returnFreeMemoryToSystem() { malloc_trim(0); }

}
