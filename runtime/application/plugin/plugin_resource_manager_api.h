#pragma once

struct ResourceManagerApi;

namespace tarrowen {

// The table of `get_engine_api` id 5: it works on the resource manager the plug-in host holds.
ResourceManagerApi *resource_manager_api_table();

namespace plugin_resource_manager_api {
// The second pointer-sized word of an object: the elements of a resource list.
void *array_data(void *list);
} // namespace plugin_resource_manager_api

} // namespace tarrowen
