#pragma once

struct ResourceManagerApi;

namespace tarrowen {

// The table of `get_engine_api` id 5: it works on the resource manager the plug-in host holds.
ResourceManagerApi *resource_manager_api_table();

} // namespace tarrowen
