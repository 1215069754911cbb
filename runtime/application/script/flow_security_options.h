#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {
namespace flow_security_options {

// What Flow script nodes may call, as scripts set it through `Mod.set_security_options`:
// whether script nodes run at all, and, when the list is not empty, the only script tables they
// may reach. Process-wide; main thread only.
enum : u32 { MAX_CUSTOM_SCRIPT_TABLES = 16 };

inline u8 script_nodes_enabled = 1;
inline IdString64 custom_script_tables[MAX_CUSTOM_SCRIPT_TABLES];
inline u32 custom_script_table_count = 0;

// False once the list is full.
bool add_custom_script_table(IdString64 table);
void clear_custom_script_tables();
// True when the table is in the list, or the list is empty. The switch plays no part: the `Lua
// Script` node runs global functions whatever it says.
bool script_table_allowed(IdString64 table);
// Back to the start-up state: script nodes enabled, no custom tables. For tests.
void reset();

} // namespace flow_security_options
} // namespace tarrowen
