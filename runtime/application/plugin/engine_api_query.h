#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The query every plug-in hook receives: the engine's table for an api id (plugin_api.h lists
// them), or null when the id has none or its object does not exist yet. A table's address never
// changes, so a plug-in may keep it.
void *get_engine_api(u32 api_id);

} // namespace tarrowen
