// Every other export the plug-in resolves: weak no-ops, which the journaled calls of
// chroma_editor.cpp replace at link time.
#define GLOWKEY_EDITOR_FUNCTION(word)                                                                        \
    extern "C" __attribute__((weak, visibility("default"))) void Plugin##word() {}
#include "glowkey/editor_functions.inc"
#undef GLOWKEY_EDITOR_FUNCTION
