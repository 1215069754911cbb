/*
 * Finds the SDK at run time and fills the shared call table that the rest of the plug-in goes
 * through. The table is filled whole or not at all.
 */
#include "ledhue/cue_library.h"

#include "glowkey/sdk_library.h"

namespace ledhue_plugin {

CueLibrary cue;

bool load_cue_library() {
    // One pointer stands for the whole table, since it is only ever assigned complete; a repeated
    // call returns here.
    if (cue.CorsairSetLedsColors) return true;
    void *library =
        plugin_sdk::load_sdk_library(CUE_LIBRARY_FILE, reinterpret_cast<const void *>(&load_cue_library));
    if (!library) return false;
    CueLibrary bound;
#define BIND(call) plugin_sdk::bind_sdk_function(library, bound.call, #call)
    // Binding stops at the first missing export, leaving later pointers unset, so the result goes
    // to a local table first.
    const bool complete = BIND(CorsairPerformProtocolHandshake) && BIND(CorsairGetLastError) &&
                          BIND(CorsairGetDeviceCount) && BIND(CorsairGetDeviceInfo) &&
                          BIND(CorsairRequestControl) && BIND(CorsairReleaseControl) &&
                          BIND(CorsairGetLedIdForKeyName) && BIND(CorsairGetLedPositions) &&
                          BIND(CorsairGetLedPositionsByDeviceIndex) && BIND(CorsairSetLedsColors);
#undef BIND
    if (complete) cue = bound;
    return complete;
}

} // namespace ledhue_plugin
