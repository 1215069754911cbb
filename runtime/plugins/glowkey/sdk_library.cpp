#include "glowkey/sdk_library.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace plugin_sdk {

namespace {

// Loads folder/file_name; a folder that does not fit the path buffer is skipped.
void *load_from(const char *file_path, size_t folder_length, const char *file_name) {
    char path[PATH_MAX];
    const int n = snprintf(path, sizeof path, "%.*s/%s", int(folder_length), file_path, file_name);
    if (n < 0 || size_t(n) >= sizeof path) return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

// The length of the folder part of an absolute file path, or 0 when it has none.
size_t folder_length(const char *file_path) {
    if (file_path[0] != '/') return 0;
    const char *slash = strrchr(file_path, '/');
    return size_t(slash - file_path);
}

} // namespace

void *load_sdk_library(const char *file_name, const void *anchor) {
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        executable[length] = 0;
        if (const size_t folder = folder_length(executable))
            if (void *library = load_from(executable, folder, file_name)) return library;
    }

    Dl_info plugin;
    if (dladdr(anchor, &plugin) && plugin.dli_fname)
        if (const size_t folder = folder_length(plugin.dli_fname))
            return load_from(plugin.dli_fname, folder, file_name);
    return nullptr;
}

void *find_sdk_function(void *library, const char *name) {
    return dlsym(library, name);
}

} // namespace plugin_sdk
