/*
 * Forwards kit markers to the engine profiler, loading the table once per call so that check and
 * use see the same pointer.
 */
#include "profiler_bridge.h"

namespace wendral_plugin {

ProfilerBridge profiler_bridge;

void ProfilerBridge::BeginMarker(const char *name) {
    const ProfilerApi *table = GetTable();
    if (table && table->begin_scope) table->begin_scope(name);
}

void ProfilerBridge::EndMarker() {
    const ProfilerApi *table = GetTable();
    if (table && table->end_scope) table->end_scope();
}

} // namespace wendral_plugin
