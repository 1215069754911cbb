#pragma once

#include "glowkey/editor_api.h"

namespace glowkey_plugin {

enum EditorFunction : unsigned {
#define GLOWKEY_EDITOR_FUNCTION(word) EDITOR_##word,
#include "glowkey/editor_functions.inc"
#undef GLOWKEY_EDITOR_FUNCTION
    EDITOR_FUNCTION_COUNT
};

// The library's file name; it is looked for beside the executable, then beside the plug-in.
inline const char *const EDITOR_LIBRARY_FILE = "CChromaEditorLibrary64.so";

// Every export the binding resolved, by EditorFunction.
extern void *editor_functions[EDITOR_FUNCTION_COUNT];

// Loads the editor library and resolves every export in order: 0 when all are bound, -1 after
// reporting the failure on the standard error stream. A failed binding keeps the library loaded
// and the exports resolved before the missing one.
int load_editor_library();

} // namespace glowkey_plugin

// A call of a bound export with its type: EDITOR_CALL(GetRGB, 255, 0, 0).
#define EDITOR_CALL(word, ...)                                                                               \
    (reinterpret_cast<Plugin##word##Function *>(                                                             \
        ::glowkey_plugin::editor_functions[::glowkey_plugin::EDITOR_##word])(__VA_ARGS__))
