// C API family 0: the kit's base system, started and stopped by the plug-in's hooks. Every other
// family may be used only while it runs. Main thread only.
#pragma once

#include "application/plugin/plugin_api.h"

namespace wendral_plugin::navsystem_api {

// Starts the kit over the host's tables: the development build logs through the engine log and
// profiles through the engine profiler and registers the mesh generator's blob category; the
// release build runs the kit's memory on an engine allocator named "Wendral". `unused` is not
// read. 1 when the base system runs. A second call while it runs only takes the host's log and
// profiler tables again.
int init(GetEngineApiFunction get_engine_api, const char *unused);
// Stops the kit and lets go of the engine tables and allocator it used.
void shutdown();

} // namespace wendral_plugin::navsystem_api
