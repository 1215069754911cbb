#include "foundation/os/shared_library.h"

#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/elf_image.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// Copied at the failure: the loader's own text lasts only until its next call on the thread, and
// errno until almost any call.
thread_local char error_text[512];
thread_local u32 error_code;

} // namespace

void *load_shared_library(const char *path) {
    // A path names one file, which is checked first; a bare name is the loader's search. A file
    // that is not there is left to the loader, which tells it as missing.
    if (strchr(path, '/') && access(path, F_OK) == 0) {
        if (const char *problem = elf_file_problem(path)) {
            error_code = u32(ENOEXEC);
            snprintf(error_text, sizeof error_text, "%s: %s", path, problem);
            return nullptr;
        }
    }
    void *library;
    {
        // A library's static initialisers, and those of the libraries it pulls in, may use the
        // global operators.
        memory_globals::NewDeleteTrapOff trap;
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
    if (!library) {
        error_code = u32(errno);
        const char *text = dlerror();
        strncpy(error_text, text ? text : "", sizeof error_text - 1);
        error_text[sizeof error_text - 1] = 0;
        // The loader does not always leave errno behind (sanitizer builds clear it): a file that
        // is not there is then told by a path's absence, or for a searched name by the loader's
        // text.
        if (error_code == 0) {
            const bool missing =
                strchr(path, '/') ? access(path, F_OK) != 0 : strstr(error_text, strerror(ENOENT)) != nullptr;
            if (missing) error_code = ENOENT;
        }
    }
    return library;
}

void *find_shared_library_symbol(void *library, const char *name) {
    return dlsym(library, name);
}

void free_shared_library(void *library) {
    memory_globals::NewDeleteTrapOff trap; // static destructors, as at load
    dlclose(library);
}

SharedLibraryError last_shared_library_error() {
    return {error_text, error_code, error_code == ENOENT};
}

bool executable_path(DynamicString &out) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    out = path;
    return true;
}

} // namespace tarrowen::os
