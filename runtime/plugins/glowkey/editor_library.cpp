#include "glowkey/editor_library.h"

#include "glowkey/sdk_library.h"

#include <cstdio>

namespace glowkey_plugin {

void *editor_functions[EDITOR_FUNCTION_COUNT];

namespace {

const char *const EDITOR_FUNCTION_NAMES[EDITOR_FUNCTION_COUNT] = {
#define GLOWKEY_EDITOR_FUNCTION(word) "Plugin" #word,
#include "glowkey/editor_functions.inc"
#undef GLOWKEY_EDITOR_FUNCTION
};

static_assert(EDITOR_FUNCTION_COUNT == 476);

} // namespace

int load_editor_library() {
    void *library = plugin_sdk::load_sdk_library(EDITOR_LIBRARY_FILE,
                                                 reinterpret_cast<const void *>(&load_editor_library));
    if (!library) {
        fputs("Failed to load Chroma Editor Library!\r\n", stderr);
        return -1;
    }
    for (unsigned i = 0; i < EDITOR_FUNCTION_COUNT; ++i) {
        void *function = plugin_sdk::find_sdk_function(library, EDITOR_FUNCTION_NAMES[i]);
        if (!function) {
            fprintf(stderr, "Failed to find method: %s!\r\n", EDITOR_FUNCTION_NAMES[i]);
            return -1;
        }
        editor_functions[i] = function;
    }
    fputs("Validated all DLL methods [success]\r\n", stdout);
    return 0;
}

} // namespace glowkey_plugin
