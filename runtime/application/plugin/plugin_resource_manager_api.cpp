#include "application/plugin/plugin_resource_manager_api.h"

#include "application/plugin/plugin_manager.h"
#include "application/plugin/resource_manager_api.h"
#include "foundation/resource/resource_manager.h"

namespace tarrowen {

namespace plugin_resource_manager_api {

namespace {

ResourceManager &manager() {
    return *PluginManager::state.resource_manager;
}

// The manager adds a second entry for a name registered twice, so a known type is only found.
void *register_resource_type(const char *type) {
    ResourceManager &m = manager();
    {
        ScopedLock lock(m.lock);
        if (ResourceTypeEntry *entry = m.find_type(IdString64(type).id())) return &entry->callbacks;
    }
    return &m.register_type(type);
}

bool can_get(const char *type, const char *name) {
    return manager().can_get(IdString64(type), IdString64(name));
}

void *get(const char *type, const char *name) {
    return manager().get_void_ptr(IdString64(type), IdString64(name));
}

// Null slots are not served yet.
ResourceManagerApi table = {
    .resource_change_count = nullptr,
    .list_resources = nullptr,
    .array_data = nullptr,
    .array_size = nullptr,
    .register_resource_type = register_resource_type,
    .register_resource_type_with_callbacks = nullptr,
    .can_get = can_get,
    .can_get_by_id = nullptr,
    .get = get,
    .get_by_id = nullptr,
    .open_stream = nullptr,
    .open_stream_by_id = nullptr,
    .close_stream = nullptr,
};

} // namespace

} // namespace plugin_resource_manager_api

ResourceManagerApi *resource_manager_api_table() {
    return &plugin_resource_manager_api::table;
}

} // namespace tarrowen
