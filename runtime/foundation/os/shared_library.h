#pragma once

#include "foundation/types.h"

namespace tarrowen {
struct DynamicString;
}

// Code modules: shared libraries loaded at run time, and the executable's own file.
namespace tarrowen::os {

// Null when the library cannot be loaded; `last_shared_library_error` then tells why. Symbols are
// bound at load, so a library that needs a missing symbol fails here rather than when called.
void *load_shared_library(const char *path);
void *find_shared_library_symbol(void *library, const char *name);
void free_shared_library(void *library);

// Why this thread's last load failed: the loader's text ("" when it gave none) and the system
// error code; `not_found` when no file of that name was found. Kept until the thread's next
// failing load.
struct SharedLibraryError {
    const char *text;
    u32 code;
    bool not_found;
};
SharedLibraryError last_shared_library_error();

// The full path of the running executable; false when the system cannot tell.
bool executable_path(DynamicString &out);

} // namespace tarrowen::os
