/*
 * Finds loaded resources by type and name, opens their streams and counts the locks that keep them
 * in use. A lookup is a binary search in the sorted type array followed by a hash lookup in that
 * type's table, and `get_void_ptr` and `get_or_fallback` then try the type's fallback name. Stream
 * requests are resolved to a bundle window here and handed to the loader. Resource locks work
 * apart from this, by data pointer: `is_locked` marks a free key ahead of an unload, and
 * `ensure_unlocked` checks the key again and clears the mark.
 */
#include "foundation/resource/resource_manager.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

ResourceManager::ResourceManager(ResourceLoader *loader_, Application *application)
    : ResourceManager(loader_, application, memory_globals::default_allocator()) {}

// `common_packages` is declared ahead of `requests`, `deferred` and the other pipeline members, so
// its constructor receives a manager in which those do not exist yet and must not use them.
ResourceManager::ResourceManager(ResourceLoader *loader_, Application *application, Allocator &backing)
    : allocator("resource_manager", backing), loader(loader_), threaded(1), change_count(0), types(allocator),
      locks(allocator), unload_marks(allocator),
      common_packages(make_new<CommonPackageManager>(allocator, allocator, this)) {}

ResourceManager::~ResourceManager() {
    release_all_deferred();
    // The object came from `allocator`, so it has to go in this body, before the members are
    // destroyed.
    make_delete(allocator, common_packages);
}

// The new entry starts in the last slot and is swapped down past each larger id. With ids 10, 30,
// 50 and a new 20 it passes 50, then 30, giving 10, 20, 30, 50. `find_type` relies on this order.
ResourceTypeCallbacks &ResourceManager::register_type(const char *type_name) {
    ScopedLock l(lock);
    const u64 id = IdString64(type_name).id();
    types.resize(types.size() + 1);
    ResourceTypeEntry &added = types.back();
    added.type_id = id;
    // Defaults, which stand unless the caller overwrites them through the returned reference.
    added.callbacks.allocator = &allocator;
    added.callbacks.alignment = 4;
    // Entries relocate by byte copy; sink the new one into its place.
    for (u32 i = types.size() - 1; i > 0 && types[i - 1].type_id > id; --i) {
        // A plain byte buffer, so no constructor or destructor of an entry runs during the swap
        // and the tables inside keep their memory.
        alignas(ResourceTypeEntry) u8 t[sizeof(ResourceTypeEntry)];
        memcpy(t, (void *)&types[i], sizeof t);
        memcpy((void *)&types[i], (const void *)&types[i - 1], sizeof t);
        memcpy((void *)&types[i - 1], t, sizeof t);
    }
    // `added` still refers to the last slot, which may hold another type by now, so the entry is
    // looked up again.
    return find_type(id)->callbacks;
}

void ResourceManager::set_fallback_resource(u64 type_id, u64 name_id) {
    ScopedLock l(lock);
    if (ResourceTypeEntry *t = find_type(type_id)) t->fallback_name = IdString64(name_id);
}

ResourceTypeEntry *ResourceManager::find_type(u64 type_id) {
    // The id, if present, lies in [lower, upper). With ids 10, 20, 30, 50 a search for 20 tries
    // index 2 (30), sets upper to 2, then hits index 1.
    u32 lower = 0, upper = types.size();
    while (lower < upper) {
        const u32 middle = (lower + upper) / 2;
        const u64 at = types[middle].type_id;
        if (type_id < at)
            upper = middle;
        else if (type_id > at)
            lower = middle + 1;
        else
            return &types[middle];
    }
    return nullptr;
}

ResourceEntry *ResourceManager::find_entry(const IdString64 &type, const IdString64 &name) {
    ResourceTypeEntry *t = find_type(type.id());
    if (!t) return nullptr;
    // `find` gives an index into the map's entries. The returned pointer reaches into that
    // storage, so it should not be kept once the lock is left.
    const u32 i = t->resources.find(name);
    return i == HASH_MAP_END ? nullptr : &t->resources.entries[i].value;
}

bool ResourceManager::can_get(const IdString64 &type, const IdString64 &name) {
    return find(type, name) != nullptr;
}

void *ResourceManager::find(const IdString64 &type, const IdString64 &name) {
    ScopedLock l(lock);
    ResourceEntry *e = find_entry(type, name);
    return e ? e->data : nullptr;
}

void *ResourceManager::get_void_ptr(const IdString64 &type, const IdString64 &name) {
    IdString64 missing = name;
    // `missing` ends up as the fallback's name if that was tried as well, so the error names the
    // last resource that could not be found.
    if (void *data = get_or_fallback(type, name, &missing)) return data;
    TW_ERROR("Resource not loaded, type: `%s`, name: `%s`", id_names::text(type), id_names::text(missing));
}

void *ResourceManager::get_or_fallback(const IdString64 &type, const IdString64 &name, IdString64 *missing) {
    if (missing) *missing = name;
    if (void *data = find(type, name)) return data;
    IdString64 fallback;
    {
        ScopedLock l(lock);
        if (ResourceTypeEntry *t = find_type(type.id())) fallback = t->fallback_name;
    }
    // When the missing resource is the fallback itself, a second search could not help, so this
    // goes straight to null. The fallback is looked up with `find`, so fallbacks do not chain.
    if (!fallback.empty() && fallback != name) {
        logging::log(LOG_WARNING, "ResourceManager",
                     temp_printf("Can't find `%s.%s` -- using default '%s'", id_names::text(name),
                                 id_names::text(type), id_names::text(fallback)));
        if (missing) *missing = fallback;
        return find(type, fallback);
    }
    return nullptr;
}

// Names are added behind whatever `out` already holds; an unregistered type adds nothing.
void ResourceManager::list_resources(const IdString64 &type, Array<u64> &out) {
    ScopedLock l(lock);
    if (ResourceTypeEntry *t = find_type(type.id()))
        for (const auto &e : t->resources)
            out.push_back(e.key.id());
}

StreamDescriptor ResourceManager::open_stream(const IdString64 &type, const IdString64 &name) {
    ScopedLock l(lock);
    ResourceTypeEntry *t = find_type(type.id());
    TW_ASSERT(t, "Opening a stream of `%s.%s`, whose type is not registered", name.to_string(),
              type.to_string());
    const u32 i = t->streams.find(name);
    if (i == HASH_MAP_END)
        return loader->stream_descriptor(type, name, nullptr, StreamDescriptor::WHOLE_FILE, 0);
    // `s` refers into the stream table, so the lock has to stay held until the loader has used its
    // values.
    const StreamSource &s = t->streams.entries[i].value.sources[0];
    return loader->stream_descriptor(type, name, s.source, s.offset, s.size);
}

StreamDescriptor ResourceManager::open_stream_range(const IdString64 &type, const IdString64 &name,
                                                    u32 offset, u32 size) {
    // A copy rather than a reference, so the window stays usable after the lock is left and the
    // table may change.
    StreamSource s = {};
    bool listed = false;
    {
        ScopedLock l(lock);
        ResourceTypeEntry *t = find_type(type.id());
        TW_ASSERT(t, "Opening a stream of `%s.%s`, whose type is not registered", name.to_string(),
                  type.to_string());
        const u32 i = t->streams.find(name);
        if (i != HASH_MAP_END) {
            s = t->streams.entries[i].value.sources[0];
            listed = true;
        }
    }
    if (!listed) return loader->stream_descriptor(type, name, nullptr, offset, size);
    // The whole of a listed stream is its source's own window, not an offset past it.
    if (offset == StreamDescriptor::WHOLE_FILE)
        return loader->stream_descriptor(type, name, s.source, s.offset, s.size);
    // `offset` counts from the start of the resource's window. For a window at 4096, a request for
    // offset 100 and size 50 gives offset 4196 and size 50 in the stream file.
    return loader->stream_descriptor(type, name, s.source, offset + s.offset, size);
}

void ResourceManager::lock_resource(u64 key, u32 name32) {
    // Locking a marked key only warns. The lock is still taken and the mark dropped, so a later
    // `ensure_unlocked` finds the key locked and reports it as not cleared.
    const bool marked = unload_marks.find(key) != HASH_MAP_END;
    if (marked)
        logging::log(LOG_WARNING, "ResourceManager",
                     temp_printf("Locking a resource that is about to be unloaded!#ID[%08x]", name32));
    LockEntry &e = locks[key];
    ++e.count;
    // The latest locker's name replaces the earlier one.
    e.name = name32;
    if (marked) unload_marks.remove(key);
}

void ResourceManager::unlock_resource(u64 key) {
    unload_marks.remove(key);
    const u32 i = locks.find(key);
    TW_ASSERT(i != HASH_MAP_END, "Unlocking a resource that is not locked");
    // An entry exists only while its count is above zero: two locks need two unlocks, and the
    // second removes the entry. `is_locked` and `ensure_unlocked` therefore test only for
    // presence.
    if (--locks.entries[i].value.count == 0) locks.remove(key);
}

bool ResourceManager::is_locked(u64 key) {
    if (locks.find(key) != HASH_MAP_END) return true;
    // Only the key's presence matters; the stored 0 is not read here. This makes the query change
    // state, so it belongs in unload preparation and not in a plain check.
    unload_marks[key] = 0;
    return false;
}

void ResourceManager::ensure_unlocked(u64 key) {
    const u32 i = locks.find(key);
    const bool marked = unload_marks.find(key) != HASH_MAP_END;
    if (i != HASH_MAP_END) {
        const LockEntry &e = locks.entries[i].value;
        TW_ERROR("Unloading a locked resource #ID[%08x], lock count: %d, was cleared: %s. Make sure you "
                 "destroy all "
                 "resources pointing to the package before unloading it.",
                 e.name, int(e.count), marked ? "true" : "false");
    }
    // Keys are data addresses, and a later resource may get the same one. A mark left behind would
    // make `lock_resource` warn about that new resource.
    if (marked) unload_marks.remove(key);
}

} // namespace tarrowen
