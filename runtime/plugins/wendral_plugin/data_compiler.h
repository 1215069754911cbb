// The development build's data-compiler hooks: a "navdata" compiler that copies the source, and a
// scanner that makes a level depend on the nav data of the same name.
#pragma once

#include "data_compiler_api.h"

#include "application/plugin/plugin_api.h"

namespace wendral_plugin {

#ifdef WENDRAL_DEV
// Binds, starts the base system unless a hook already did, and registers the compiler and the
// level scanner with the host.
void setup_data_compiler(GetEngineApiFunction get_engine_api);
// Forgets the tables; the base system keeps running until the plug-in shuts down.
void shutdown_data_compiler();

// A copy of the source at alignment 4 in the compile's allocator; a failed read is handed back
// unchanged, with nothing allocated.
DataCompileResult compile_navdata(DataCompileInput *input);
// Declares a "navdata" dependency named as the level without its extension when that source
// exists. Always 0.
int scan_level_dependencies(DataCompileContext *context);
#endif

} // namespace wendral_plugin
