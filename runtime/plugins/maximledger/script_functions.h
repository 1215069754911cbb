// The global Lua table `MaximLedger`: databases as light userdata, rules added from criterion
// tables, and queries read from context tables.
#pragma once

namespace maximledger_plugin::script_functions {

// Registers the functions on the engine's Lua state and allocates the query buffers; the engine
// tables are bound.
void setup();
// Frees the query buffers. Databases the scripts did not destroy are forgotten.
void shutdown();

} // namespace maximledger_plugin::script_functions
