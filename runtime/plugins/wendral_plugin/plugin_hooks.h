// The hooks the plug-in's record hands the host. All run on the host's main thread.
#pragma once

#include "nav_plugin_c_api.h"

#include "application/plugin/plugin_api.h"

#include <cstdint>

namespace wendral_plugin {

// Family 0 while a hook has the base system running; the shutdown hooks stop it only then.
extern const NavSystemApi *system_api_in_use;

// Binds and registers the "navdata" resource type, whose resources are loaded as byte images
// behind their size (navdata_image.h).
void setup_resources(GetEngineApiFunction get_engine_api);
void shutdown_resources();
// Binds, starts the base system (again, if a data-compiler hook already did) and registers the
// script modules.
void setup_game(GetEngineApiFunction get_engine_api);
// Forgets the script modules, stops the base system and forgets the tables.
void shutdown_game();
#ifdef WENDRAL_DEV
// Stops the base system a data-compiler hook started.
void shutdown_plugin();
#endif

// The 32-bit id of "navigation", which keys the host's plug-in map.
uint32_t get_name_id();
const char *get_name();
// The query family, for engine code that runs navigation queries.
void *get_api();

} // namespace wendral_plugin
