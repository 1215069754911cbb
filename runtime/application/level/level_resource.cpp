/*
 * Loads a compiled level as one memory block that is used in place, and reads its tables and
 * records by offset. load has the block checked before it uses the offsets, then makes the
 * prototype and volume unit resources and keeps their pointers in the block's own header, where
 * destroy finds them. bring_online and take_offline handle just the physics objects of those
 * units. The unpack functions write stored script values into a dynamic data store.
 */
#include "application/level/level_resource.h"

#include "application/application/application.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_callbacks.h"
#include "application/world/brush_set_blob.h"
#include "engine/physics/navigation_mesh.h"
#include "engine/physics/physics_sdk.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"

namespace tarrowen {
namespace level_resource {

namespace {

LevelHeader &header_of(void *block) {
    return *static_cast<LevelHeader *>(block);
}

// A unit resource stored in the block; an empty one when it has no bytes.
UnitResource *embedded_unit(const u8 *block, u32 offset, u32 size, const char *name, Allocator &a,
                            RenderResourceContext *context) {
    const IdString64 id(name);
    if (size == 0) {
        // A named but empty resource instead of null, because bring_online and take_offline
        // dereference the prototype unconditionally.
        UnitResource *r = make_new<UnitResource>(a, a);
        r->name = id;
        return r;
    }
    InputArchive archive(make_shared<MemoryInputBuffer>(a, block + offset, size), 0, size, a);
    return unit_resource::load(&id, archive, a, context);
}

// The block and the unit resources made from it, released when the load does not come back (a
// fatal error that a test's exit hook unwinds).
struct Unfinished {
    ~Unfinished() {
        // A null `block` means that the load finished and there is nothing to undo. Without an
        // application, destroy passes on a null live Flow set.
        if (block) destroy(nullptr, block, *allocator, nullptr);
    }
    void *block;
    Allocator *allocator;
};

LiveFlowSet *live_flow_data(void *application) {
    return application ? &static_cast<Application *>(application)->live_flow_data : nullptr;
}

} // namespace

// Unit records have a fixed size and start right after the header, so the index gives the address
// directly.
const UnitRecord *unit_record(const void *block, u32 index) {
    return at<UnitRecord>(block, HEADER_SIZE + UNIT_RECORD_SIZE * index);
}
// The object-set tables run parallel to their records: entry i holds the count and the offset of
// the set names of item i. An item with a count of 0 is in no set.
u32 unit_object_set_count(const void *block, u32 index) {
    return table_entry<ObjectSetList>(block, header(block).unit_object_sets, index).count;
}
const u32 *unit_object_sets(const void *block, u32 index) {
    return at<u32>(block, table_entry<ObjectSetList>(block, header(block).unit_object_sets, index).offset);
}
u32 effect_object_set_count(const void *block, u32 index) {
    return table_entry<ObjectSetList>(block, header(block).effect_object_sets, index).count;
}
const u32 *effect_object_sets(const void *block, u32 index) {
    return at<u32>(block, table_entry<ObjectSetList>(block, header(block).effect_object_sets, index).offset);
}
u32 trigger_actor_object_set_count(const void *block, u32 index) {
    return table_entry<ObjectSetList>(block, header(block).trigger_actor_object_sets, index).count;
}
const u32 *trigger_actor_object_sets(const void *block, u32 index) {
    return at<u32>(block,
                   table_entry<ObjectSetList>(block, header(block).trigger_actor_object_sets, index).offset);
}

const u8 *nested_level_record(const void *block, u32 index) {
    const u8 *record = at<u8>(block, header(block).nested_levels);
    // Records vary in length and hold their size at byte 56, right after the 40 bytes of placement
    // that start at 16. A lookup therefore walks over the earlier records, and its cost grows with
    // the index.
    for (u32 i = 0; i < index; ++i)
        record += word(record, 56);
    return record;
}

void *nested_level_resource(const void *block, u32 index, ResourceManager &manager) {
    u64 name;
    memcpy(&name, nested_level_record(block, index) + 8, 8);
    return manager.get_void_ptr(IdString64("level"), IdString64(name));
}

// Reads one entry: the path length, the keys, a type and the value. The cursor has to pass the
// whole entry even when the value is dropped, or the next entry would be read from the wrong
// place. A path length of 0 is an entry of just those four bytes.
void unpack_dynamic_data(const u8 *&cursor, DynamicData *store) {
    const u32 path = word(cursor, 0);
    cursor += 4;
    if (path == 0) return;
    u32 node = 0, key = 0;
    for (u32 i = 0; i < path; ++i) {
        key = word(cursor, 0);
        cursor += 4;
        // The last key names the value itself; the keys before it lead through tables, starting at
        // the root at offset 0.
        if (i + 1 == path || !store) continue;
        const u32 data = table_offset(*store, node, key);
        // The type word lies 8 bytes before an entry's data. Tables on the path are not created
        // here, so a missing one, or a value of another type in its place, drops this entry. Only
        // the local pointer is cleared; the caller's next entry still has its store.
        if (!data || word(store->data().data(), data - 8) != DynamicDataStore::TABLE)
            store = nullptr;
        else
            node = data;
    }
    const u32 type = word(cursor, 0);
    cursor += 4;
    if (type == SCRIPT_BOOL || type == SCRIPT_NUMBER) {
        if (store) store->set_value(node, key, type, 4, cursor);
        cursor += 4;
    } else if (type == SCRIPT_STRING) {
        const u32 n = word(cursor, 0);
        cursor += 4;
        if (store) store->set_value(node, key, type, n, cursor);
        // Strings are padded to four bytes: a length of 5 advances by 8 and a length of 8 by 8.
        // The 64-bit sum keeps a length near the 32-bit limit from wrapping.
        cursor += (u64(n) + 3) & ~u64(3);
    } else {
        // The size of such a value is unknown, so the cursor could not be moved to the next entry.
        TW_ERROR("Unknown type");
    }
}

void unpack_dynamic_data_block(const u8 *block, DynamicData *store) {
    const u32 count = word(block, 0);
    const u8 *cursor = block + 4;
    for (u32 i = 0; i < count; ++i)
        unpack_dynamic_data(cursor, store);
}

u32 table_offset(DynamicData &store, u32 node, u32 key) {
    const u8 *bytes = store.data().data();
    // The word at `node` is the offset of the first entry; an entry holds its key, the offset of
    // the next entry and its type.
    for (u32 e = word(bytes, node); e != DynamicDataStore::NONE; e = word(bytes, e + 4))
        if (word(bytes, e) == key) return e + DynamicDataStore::HEADER_SIZE;
    // 0 can stand for not found, because the data of an entry lies at least a header's size into
    // the store.
    return 0;
}

bool has_table(DynamicData &store, u32 node, u32 key) {
    const u8 *bytes = store.data().data();
    // Unlike table_offset, which stops at the first entry with the key whatever its type, this
    // goes on until one of them is a table.
    for (u32 e = word(bytes, node); e != DynamicDataStore::NONE; e = word(bytes, e + 4))
        if (word(bytes, e) == key && word(bytes, e + 8) == DynamicDataStore::TABLE) return true;
    return false;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *context) {
    const IdString64 id = name ? *name : IdString64();
    const u64 size = archive.remaining();
    // Offsets inside the block are 32-bit, and the read below takes a 32-bit size.
    if (size > ~u32(0))
        TW_ERROR("Corrupt resource: the compiled `level` data of `%s` is too large", id_names::text(id));
    u8 *block = static_cast<u8 *>(a.allocate(size ? size : 1, 16).pointer);
    TW_ASSERT(block, "Out of memory for level `%s`", id.to_string());
    archive.read(block, u32(size));
    // The checks below take their offsets from the header, so they run only if this one found no
    // fault. An offset of 0 means that the level has no such data.
    const char *fault = check(block, size, a);
    // The scatter data is read in place when the level spawns.
    if (!fault && header(block).scatter)
        fault = brush_set_blob::check(block + header(block).scatter, size - header(block).scatter);
    if (!fault && header(block).navigation_mesh)
        fault = navigation::check_block(block + header(block).navigation_mesh,
                                        size - header(block).navigation_mesh);
    if (fault) {
        // Freed before the error is raised, since `unfinished` does not guard the block yet.
        a.deallocate(block);
        if (fault == UNKNOWN_SCRIPT_TYPE) TW_ERROR("Unknown type");
        TW_ERROR("Corrupt resource: the compiled `level` data of `%s` %s", id_names::text(id), fault);
    }
    LevelHeader &h = header_of(block);
    // Both pointer fields are part of the stored header, so whatever the data held there is
    // cleared before destroy could act on it.
    h.prototype = nullptr;
    h.volume_resources = nullptr;
    Unfinished unfinished = {block, &a};
    RenderResourceContext *render = static_cast<RenderResourceContext *>(context);
    h.prototype = embedded_unit(block, h.prototype_offset, h.prototype_size, "prototype", a, render);
    if (h.volume_unit_count) {
        const u64 bytes = sizeof(UnitResource *) * u64(h.volume_unit_count);
        h.volume_resources = static_cast<UnitResource **>(a.allocate(bytes, 8).pointer);
        TW_ASSERT(h.volume_resources, "Out of memory for level `%s`", id.to_string());
        // Zeroed so that, if a later unit fails to load, destroy finds null in the slots not
        // filled yet.
        memset(h.volume_resources, 0, bytes);
        for (u32 i = 0; i < h.volume_unit_count; ++i) {
            const VolumeUnitEntry entry = table_entry<VolumeUnitEntry>(block, h.volume_units, i);
            h.volume_resources[i] = embedded_unit(block, entry.offset, entry.size, "volume", a, render);
        }
    }
    // From here the block belongs to the caller, so the guard must not free it.
    unfinished.block = nullptr;
    return block;
}

void destroy(void *application, void *block, Allocator &a, void *context) {
    LevelHeader &h = header_of(block);
    RenderResourceContext *render = static_cast<RenderResourceContext *>(context);
    // The units go before the block, because their pointers and their count are stored in its
    // header.
    unit_resource::destroy(h.prototype, a, render, live_flow_data(application));
    if (h.volume_resources) {
        for (u32 i = 0; i < h.volume_unit_count; ++i)
            unit_resource::destroy(h.volume_resources[i], a, render, live_flow_data(application));
        a.deallocate(h.volume_resources);
    }
    a.deallocate(block);
}

// Needs a loaded block and, unlike destroy, an application that is not null, because the physics
// system is read from it.
void bring_online(void *application, void *block) {
    PhysicsSdk *physics = static_cast<Application *>(application)->physics;
    TW_ASSERT(physics, "Levels are brought online before the physics system exists");
    LevelHeader &h = header_of(block);
    unit_resource::make_physics_objects(*h.prototype, *physics);
    for (u32 i = 0; i < h.volume_unit_count; ++i)
        unit_resource::make_physics_objects(*h.volume_resources[i], *physics);
}

// Gives back what bring_online made and leaves the block and its unit resources in place until
// destroy.
void take_offline(void *, void *block) {
    LevelHeader &h = header_of(block);
    unit_resource::release_physics_objects(*h.prototype);
    for (u32 i = 0; i < h.volume_unit_count; ++i)
        unit_resource::release_physics_objects(*h.volume_resources[i]);
}

} // namespace level_resource
} // namespace tarrowen
