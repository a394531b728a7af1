#pragma once
// Libraries that only some of the work needs (an export's encoders, opening a PDF or HEIC picture,
// the update's signatures, a sound) are not loaded at start: a tray application that sits idle
// should not map and relocate them. The build links every call into such a library to a small
// jump (cmake/LazyLibraries.cmake) through a table that is empty until the first call; that call
// loads the library here and fills the table, and every later call jumps straight through.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace pixoranda::lazy {

struct Library {
    const char* soname;
    const char* const* names;
    void** table;
    int count;
    std::once_flag loaded {};
};

// What a function the installed library lacks jumps to: this build was made against another
// version of it.
[[noreturn]] inline void missingFunction()
{
    std::fputs("Pixoranda: a function of a library loaded on first use is missing from the installed version\n", stderr);
    std::abort();
}

inline void load(Library& library)
{
    std::call_once(library.loaded, [&library] {
        void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The library was there when the program was built and is a dependency of its package:
            // without it the program could not have started either, had it been linked directly.
            std::fprintf(stderr, "Pixoranda: cannot load %s: %s\n", library.soname, ::dlerror());
            std::abort();
        }
        for (int i = 0; i < library.count; ++i) {
            void* function = ::dlsym(handle, library.names[i]);
            __atomic_store_n(&library.table[i], function ? function : reinterpret_cast<void*>(&missingFunction), __ATOMIC_RELEASE);
        }
    });
}

}
