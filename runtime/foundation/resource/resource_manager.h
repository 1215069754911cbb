#pragma once

#include "foundation/collection/hash_map.h"
#include "foundation/collection/queue.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/resource/load_request.h"
#include "foundation/resource/resource_context_provider.h"
#include "foundation/resource/resource_type_callbacks.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class Application;
class Bundle;
class CommonPackageManager;
class ResourceLoader;

// One loaded resource. Null data means recorded but not loaded: lookups treat it as missing.
struct ResourceEntry {
    void *data;
    u32 ref_count;
};

// Where a resource's streamable data lives: a window of a bundle's stream file, or loose data when
// the bundle is null.
struct StreamSource {
    Bundle *source;
    u32 offset;
    u32 size;
};

// One source per bundle that provides the resource; the first `count` are valid.
struct ResourceStreamList {
    enum : u32 { MAX_SOURCES = 64 };

    u32 count;
    StreamSource sources[MAX_SOURCES];
};

struct LockEntry {
    u32 count;
    u32 name; // IdString32 of the resource name, for messages
};

// A registered type with the resources of it that are recorded. Entries live by value in the
// manager's sorted type array, so their addresses change when a type is registered.
struct ResourceTypeEntry {
    explicit ResourceTypeEntry(Allocator &a)
        : type_id(0), callbacks(), resources(a), streams(a), change_count(0), fallback_name() {}

    u64 type_id;
    ResourceTypeCallbacks callbacks;
    HashMap<IdString64, ResourceEntry> resources;
    HashMap<IdString64, ResourceStreamList> streams;
    u32 change_count;         // completed loads and destroyed resources of this type
    IdString64 fallback_name; // served for a missing resource of the type; 0 for none
};

// The engine's database of loaded resources, each named by (type id, name id). Every type is
// registered once during resource setup; loaded resources are recorded per type with a reference
// count, and users that keep a resource in use lock it by its data pointer.
//
// Any thread may call the lookups; they take `lock`, which the same thread may enter again (so
// callbacks run under it may look resources up). The lock operations belong to the main thread and
// take no lock.
class ResourceManager {
public:
    ResourceManager(ResourceLoader *loader, Application *application);
    // For tests and tools that run without the global allocators.
    ResourceManager(ResourceLoader *loader, Application *application, Allocator &backing);
    // Recorded resources are not destroyed: their packages are unloaded first.
    ~ResourceManager();
    ResourceManager(const ResourceManager &) = delete;
    ResourceManager &operator=(const ResourceManager &) = delete;

    // Adds the type and returns its callbacks for the caller to fill at once: the record moves at
    // the next registration. A name is registered once; the same name again adds a second entry.
    ResourceTypeCallbacks &register_type(const char *type_name);
    // Nothing for an unregistered type.
    void set_fallback_resource(u64 type_id, u64 name_id);

    // True when the type is registered and the resource recorded with data.
    bool can_get(const IdString64 &type, const IdString64 &name);
    // The recorded data or null; never falls back.
    void *find(const IdString64 &type, const IdString64 &name);
    // The loaded resource's data; falls back to the type's fallback resource with a warning, and
    // ends the process when neither is loaded. Never null.
    void *get_void_ptr(const IdString64 &type, const IdString64 &name);
    // As get_void_ptr, but null when neither is loaded (for names that come from a script);
    // `missing`, when given, gets the name last looked for.
    void *get_or_fallback(const IdString64 &type, const IdString64 &name, IdString64 *missing = nullptr);
    // Appends the name id of every recorded resource of the type, also those without data.
    void list_resources(const IdString64 &type, Array<u64> &out);

    // The streamable data of a resource: its first stream source, or loose data when it has no
    // stream list. The file's open is submitted under the manager's lock.
    StreamDescriptor open_stream(const IdString64 &type, const IdString64 &name);
    // A window [offset, offset + size) of that data; offset WHOLE_FILE keeps the whole of it. The
    // open is submitted after the manager's lock is left.
    StreamDescriptor open_stream_range(const IdString64 &type, const IdString64 &name, u32 offset, u32 size);

    // Keys are resource data pointers. Main thread only.
    void lock_resource(u64 key, u32 name32);
    void unlock_resource(u64 key);
    // False for an unlocked key, which is then marked as about to be unloaded.
    bool is_locked(u64 key);
    // Ends the process when the key is locked; called for every resource about to be destroyed.
    void ensure_unlocked(u64 key);

    // The load pipeline (resource_load_pipeline.cpp); main thread only. Requests wait in `requests`
    // until every fence inserted before them has come back, then go to the loader in order.
    //
    // Queues one resource; an unregistered type is only a warning. `held`, when given, becomes 1
    // once the request has taken a reference and must stay valid until the request completes.
    void load(u32 package, const IdString64 &type, const IdString64 &name, Bundle *source,
              u8 *held = nullptr);
    // Queues the reading of a bundle's table of contents into the three outputs.
    void load_bundle_contents(u32 package, Bundle *source, Array<ResourceId> *resources,
                              Array<ResourceId> *common_packages,
                              HashSet<ResourceId, ResourceIdHash> *withheld);
    // Queues a fence and returns its id.
    u32 insert_fence();
    // True when the request of that epoch was stopped before it took a reference: the caller then
    // owes no unload for it.
    bool cancel_load(const IdString64 &type, const IdString64 &name, u32 epoch);
    // Drops one reference; the last destroys the resource.
    void unload(const IdString64 &type, const IdString64 &name, Bundle *source);
    // Per frame: completes whatever the loader has finished, without waiting.
    void bring_loaded_online();
    // Returns when nothing is outstanding; releases every deferred context.
    void flush();
    // Returns when fence `id`, already inserted, has come back.
    void wait_for_fence(u32 id);
    // Per frame, after bring_loaded_online: releases the contexts committed two frames ago.
    void release_deferred();
    void release_all_deferred();

    // Under `lock`: the type's entry, or null when it is not registered.
    ResourceTypeEntry *find_type(u64 type_id);
    // Under `lock`: the recorded entry of (type, name), or null.
    ResourceEntry *find_entry(const IdString64 &type, const IdString64 &name);

    ChildAllocator allocator; // the default allocator of every type, and of the manager's own tables
    ResourceLoader *loader;
    Mutex lock;                     // guards the type registry and its tables
    u32 threaded;                   // always 1: every lookup takes the lock
    u32 change_count;               // completed loads and destroyed resources of every type
    Array<ResourceTypeEntry> types; // sorted by type id
    HashMap<u64, LockEntry> locks;
    HashMap<u64, u64> unload_marks; // keys found unlocked while a package prepared to unload them
    CommonPackageManager *common_packages;

    // Load pipeline state; all of it belongs to the main thread except where `lock` is noted.
    Queue<LoadRequest> requests{allocator}; // not yet posted; `load` and dispatch use it under `lock`
    u32 next_fence = 0;
    u32 completed_fences = 0;
    ResourceContextProvider context_provider = {};
    Array<void *> deferred{allocator};                     // committed contexts, in commit order
    Array<u32> batches = first_release_batches(allocator); // contexts per frame, oldest first

private:
    void dispatch_requests();
    void handle_result(const LoadRequest &request);
    void complete_request(const LoadRequest &request);
    // A second result of a resource that is recorded already.
    void destroy_data(const IdString64 &type, void *data);
    void destroy_resource(const ResourceTypeCallbacks &callbacks, void *data);
    void *acquire_context();
    void defer_release(void *context);
};

} // namespace tarrowen
