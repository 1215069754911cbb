/*
 * Serves a plug-in's resource calls by passing them on to the resource manager held in the plug-in
 * host's state. Names arrive as strings or as ready 64-bit ids, and both forms lead to the same
 * manager calls. A type registered with callbacks gets a copy of the plug-in's record; the manager
 * then calls the forwarders here, which find that copy through the type's user data and call the
 * plug-in. Lists and stream descriptors are built in memory from the caller's allocator, so the
 * caller also gives them back.
 */
#include "application/plugin/plugin_resource_manager_api.h"

#include "application/plugin/plugin_manager.h"
#include "application/plugin/resource_manager_api.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <new>

namespace tarrowen {

namespace plugin_resource_manager_api {

namespace {

// Plug-ins are compiled separately and fill this record in themselves, so its layout has to match
// on both sides: six pointers (48 bytes), the allocator pointer (8) and two 32-bit fields (8) make
// 64.
static_assert(sizeof(PluginResourceType) == 64);

enum : u32 { MAX_PLUGIN_RESOURCE_TYPES = 64 };

// The engine's copies of the plug-ins' records; each registered type's user data points at its copy,
// so the slots never move. The count lives in the host's state, which resource shutdown clears.
PluginResourceType plugin_types[MAX_PLUGIN_RESOURCE_TYPES];

// Dereferences the host's pointer unchecked, so the functions that use it may run only while the
// host has a resource manager.
ResourceManager &manager() {
    return *PluginManager::state.resource_manager;
}

Allocator &engine(EngineAllocator *allocator) {
    return *reinterpret_cast<Allocator *>(allocator);
}

// The forwarders read the plug-in's callback from the copy each time.
const PluginResourceType &record(void *user_data) {
    return *static_cast<const PluginResourceType *>(user_data);
}

// The engine's user data is the record copy, while the plug-in expects its own pointer, so
// `r.user_data` is passed instead. References become plain pointers and the name its 64-bit id, to
// fit the C signature. There is no null check, because registration installs a forwarder only
// where the plug-in gave a callback.
void *forward_load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
                   void *context) {
    const PluginResourceType &r = record(user_data);
    return r.load(r.user_data, name->id(), &archive, &allocator, context);
}

void forward_destroy(void *user_data, void *data, Allocator &allocator, void *context) {
    const PluginResourceType &r = record(user_data);
    r.destroy(r.user_data, data, &allocator, context);
}

void forward_bring_online(void *user_data, void *data) {
    const PluginResourceType &r = record(user_data);
    r.bring_online(r.user_data, data);
}

void forward_bring_offline(void *user_data, void *data) {
    const PluginResourceType &r = record(user_data);
    r.bring_offline(r.user_data, data);
}

// Plug-ins are not given the resource's name.
void forward_flush(void *user_data, void *data, const IdString64 *, ResourceManager *resource_manager) {
    const PluginResourceType &r = record(user_data);
    r.flush(r.user_data, data, resource_manager);
}

uint32_t resource_change_count() {
    return manager().change_count;
}

// The array header is allocated through the plug-in's table and the elements through the same
// allocator seen as an engine `Allocator`, so a single allocator owns both parts. Null means that
// the header could not be allocated; a type without resources is not reported that way.
void *list_resources(AllocatorApi *api, EngineAllocator *allocator, uint64_t type_id) {
    void *memory = api->allocate(allocator, sizeof(Array<u64>), 8);
    if (!memory) return nullptr;
    auto *list = new (memory) Array<u64>(engine(allocator));
    manager().list_resources(IdString64(type_id), *list);
    return list;
}

} // namespace

// The second word of an engine array (its elements); the reader table shares it.
void *array_data(void *list) {
    // Copies the pointer stored 8 bytes into the object without naming an element type, so it
    // works for an array of any element type as long as the elements pointer stays the second
    // word.
    void *second;
    memcpy(&second, static_cast<const char *>(list) + sizeof(void *), sizeof second);
    return second;
}

namespace {

uint32_t array_size(void *list) {
    return static_cast<Array<u64> *>(list)->size();
}

// The reference leads into the manager's own entry, so what a caller writes to it changes the type
// itself. The lock covers just the search.
ResourceTypeCallbacks &find_or_register(const char *type) {
    ResourceManager &m = manager();
    {
        ScopedLock lock(m.lock);
        if (ResourceTypeEntry *entry = m.find_type(IdString64(type).id())) return entry->callbacks;
    }
    // The manager adds a second entry for a name registered twice, so a known type is only found.
    return m.register_type(type);
}

void *register_resource_type(const char *type) {
    return &find_or_register(type);
}

// Keeps an absent callback absent: a record with only `load` set gives the type `forward_load` and
// null for the other four, so no forwarder ever calls through a null pointer.
template <typename T> T if_set(const void *plugin_callback, T forwarder) {
    return plugin_callback ? forwarder : nullptr;
}

void *register_resource_type_with_callbacks(const char *type, const PluginResourceType *plugin_record) {
    u32 &count = PluginManager::state.plugin_resource_type_count;
    // The count is also the next free slot: at 63 the last slot is handed out and the count
    // becomes 64, and the following call is refused before anything is written or registered.
    if (count == MAX_PLUGIN_RESOURCE_TYPES) {
        logging::log_error("Plugin",
                           temp_printf("Cannot register resource type `%s`: all %u plug-in resource "
                                       "types are in use",
                                       type, u32(MAX_PLUGIN_RESOURCE_TYPES)));
        return nullptr;
    }
    // The slot is taken before the type is looked up, so registering a known type again uses
    // another slot and points the type at the newer copy. The copy is shallow: what `user_data`
    // and `allocator` point to must outlive the type's use.
    PluginResourceType &copy = plugin_types[count++];
    copy = *plugin_record;
    ResourceTypeCallbacks &c = find_or_register(type);
    c.user_data = &copy;
    c.load = if_set(reinterpret_cast<const void *>(copy.load), forward_load);
    c.destroy = if_set(reinterpret_cast<const void *>(copy.destroy), forward_destroy);
    c.bring_online = if_set(reinterpret_cast<const void *>(copy.bring_online), forward_bring_online);
    c.bring_offline = if_set(reinterpret_cast<const void *>(copy.bring_offline), forward_bring_offline);
    c.flush = if_set(reinterpret_cast<const void *>(copy.flush), forward_flush);
    // Unlike the callbacks, which are overwritten even with null, a null allocator or zero
    // alignment leaves the value the type already has.
    if (copy.allocator) c.allocator = &engine(copy.allocator);
    if (copy.alignment) c.alignment = copy.alignment;
    return &c;
}

bool can_get(const char *type, const char *name) {
    return manager().can_get(IdString64(type), IdString64(name));
}

bool can_get_by_id(uint64_t type_id, uint64_t name_id) {
    return manager().can_get(IdString64(type_id), IdString64(name_id));
}

void *get(const char *type, const char *name) {
    return manager().get_void_ptr(IdString64(type), IdString64(name));
}

void *get_by_id(uint64_t type_id, uint64_t name_id) {
    return manager().get_void_ptr(IdString64(type_id), IdString64(name_id));
}

// The descriptor is constructed in the caller's memory, and null is returned when that allocation
// fails, before the manager is asked to open anything.
void *open_stream_by_id(AllocatorApi *api, EngineAllocator *allocator, uint64_t type_id, uint64_t name_id) {
    void *memory = api->allocate(allocator, sizeof(StreamDescriptor), 4);
    if (!memory) return nullptr;
    return new (memory) StreamDescriptor(manager().open_stream(IdString64(type_id), IdString64(name_id)));
}

void *open_stream(AllocatorApi *api, EngineAllocator *allocator, const char *type, const char *name) {
    return open_stream_by_id(api, allocator, IdString64(type).id(), IdString64(name).id());
}

// Needs the allocator that was given when the stream was opened, since the descriptor lives in its
// memory.
void close_stream(void *stream, AllocatorApi *api, EngineAllocator *allocator) {
    api->deallocate(allocator, stream);
}

ResourceManagerApi table = {
    .resource_change_count = resource_change_count,
    .list_resources = list_resources,
    .array_data = array_data,
    .array_size = array_size,
    .register_resource_type = register_resource_type,
    .register_resource_type_with_callbacks = register_resource_type_with_callbacks,
    .can_get = can_get,
    .can_get_by_id = can_get_by_id,
    .get = get,
    .get_by_id = get_by_id,
    .open_stream = open_stream,
    .open_stream_by_id = open_stream_by_id,
    .close_stream = close_stream,
};

} // namespace

} // namespace plugin_resource_manager_api

ResourceManagerApi *resource_manager_api_table() {
    return &plugin_resource_manager_api::table;
}

} // namespace tarrowen
