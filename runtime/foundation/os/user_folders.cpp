/*
 * Builds the path from environment variables on each call, without checking that the folder
 * exists.
 */
#include "foundation/os/user_folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarrowen::os {

u32 app_data_directory(char *out, u32 capacity) {
    if (capacity == 0) return 0;
    out[0] = 0;
    // A relative XDG_CONFIG_HOME is to be ignored, like an unset one.
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    int n;
    if (config && config[0] == '/')
        n = snprintf(out, capacity, "%s", config);
    else if (home && home[0])
        n = snprintf(out, capacity, "%s/.config", home);
    else
        return 0;
    // snprintf returns the untruncated length, so n == capacity already means the terminator
    // displaced the last character.
    if (n < 0 || u32(n) >= capacity) {
        out[0] = 0;
        return 0;
    }
    u32 length = u32(n);
    // Stopping at length 1 keeps the root: "///" becomes "/", not an empty path.
    while (length > 1 && out[length - 1] == '/')
        out[--length] = 0;
    return length;
}

} // namespace tarrowen::os
