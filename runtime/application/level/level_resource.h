#pragma once

#include "foundation/types.h"
#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/id_string.h"

#include <cstring>

// A compiled level is one block read in place: every reference in it is a u32 byte offset from the
// block's start. The load walks the block once against its size, so that everything read later
// (spawning, the script modules) stays inside it.
namespace tarrowen {

class Allocator;
class ResourceManager;
struct InputArchive;
struct UnitResource;

struct LevelHeader {
    u32 reserved0;
    u32 unit_count;
    u32 background_unit_count; // the last ones of the unit records
    u32 unit_script_data;      // unit_count offsets of script-data blocks, 0: none
    u32 light_overrides;
    u32 prototype_offset, prototype_size;
    u32 flow_data, flow_instance_data; // 0: the level has no Flow
    u32 trigger_actor_count, trigger_actors;
    u32 flow_binding_count, flow_bindings;
    u32 navigation_mesh; // 0: none
    u32 script_data;
    u32 effect_count, effects;
    u32 spline_count, splines;
    u32 volume_count, volumes;
    u32 volume_unit_count, volume_units;
    u32 object_set_count, object_set_names;
    u32 unit_object_sets, effect_object_sets, trigger_actor_object_sets;
    u32 reserved112;
    u32 nested_level_count, nested_levels;
    u32 scatter; // 0: none
    u32 reserved128;
    u32 stories;  // 0: none
    u32 entities; // 0: none
    u32 material_overrides;
    u32 nested_overrides; // 0: none
    u32 reserved148;
    // Filled by the load.
    UnitResource *prototype;
    UnitResource **volume_resources; // null without volume units
};
static_assert(sizeof(LevelHeader) == 168);

namespace level_resource {

enum : u32 {
    HEADER_SIZE = 168,
    UNIT_RECORD_SIZE = 80,
    NODE_OVERRIDE_SIZE = 48,
    NESTED_RECORD_MIN_SIZE = 64,
    TRIGGER_ACTOR_SIZE = 88,
    FLOW_BINDING_SIZE = 12,
    EFFECT_SIZE = 56,
    VOLUME_RECORD_SIZE = 172, // before its points and triangles
    LIGHT_OVERRIDE_SIZE = 72,
    MATERIAL_PAIR_SIZE = 12,
    OVERRIDE_ENTRY_SIZE = 20,
    SCRIPT_BOOL = 1,
    SCRIPT_NUMBER = 2,
    SCRIPT_STRING = 3,
};

enum OverrideKind : u32 {
    OVERRIDE_MATERIAL = 1,
    OVERRIDE_POSITION = 2,
    OVERRIDE_ROTATION = 3,
    OVERRIDE_SCALE = 4,
};

// Unit record, 80 bytes.
struct UnitRecord {
    u64 unit_id;
    u64 reserved;
    u64 resource;
    u64 material; // 0: the resource's default
    float position[3];
    float rotation[4];
    float scale[3];
    u32 node_override_count;
    u32 node_overrides;
};
static_assert(sizeof(UnitRecord) == UNIT_RECORD_SIZE);

// An entry of the unit, effect and trigger-actor object-set list tables: `count` object-set
// indices (u32) at `offset`.
struct ObjectSetList {
    u32 count;
    u32 offset;
};

// A Flow binding: the unit's index in the level and its Flow node.
struct FlowBinding {
    u32 unit_index;
    u32 node;
    u32 reserved;
};
static_assert(sizeof(FlowBinding) == FLOW_BINDING_SIZE);

// An entry of the volume unit table: the embedded unit resource's bytes.
struct VolumeUnitEntry {
    u32 offset;
    u32 size;
};

inline const LevelHeader &header(const void *block) {
    return *static_cast<const LevelHeader *>(block);
}
template <typename T> const T *at(const void *block, u32 offset) {
    return reinterpret_cast<const T *>(static_cast<const u8 *>(block) + offset);
}
// A record copied out of the block, whatever its alignment there.
template <typename T> T read(const void *block, u64 offset) {
    T value;
    memcpy(&value, static_cast<const u8 *>(block) + offset, sizeof value);
    return value;
}
inline u32 word(const void *block, u64 offset) {
    return read<u32>(block, offset);
}
// Entry `index` of the table at `table`, an array of T.
template <typename T> T table_entry(const void *block, u64 table, u32 index) {
    return read<T>(block, table + sizeof(T) * u64(index));
}

// The level's navigation data; null without any.
inline const void *navigation_data(const void *block) {
    const u32 offset = header(block).navigation_mesh;
    return offset ? at<u8>(block, offset) : nullptr;
}

// The block's records and lists, checked by the load.
const UnitRecord *unit_record(const void *block, u32 index);
u32 unit_object_set_count(const void *block, u32 index);
const u32 *unit_object_sets(const void *block, u32 index);
u32 effect_object_set_count(const void *block, u32 index);
const u32 *effect_object_sets(const void *block, u32 index);
u32 trigger_actor_object_set_count(const void *block, u32 index);
const u32 *trigger_actor_object_sets(const void *block, u32 index);
// Nested level record i (its id at 0, resource name at 8, size at 56).
const u8 *nested_level_record(const void *block, u32 index);
// The loaded block of nested level i; the manager's lookup decides what a missing one does.
void *nested_level_resource(const void *block, u32 index, ResourceManager &manager);

// Walks the block once against its size. Null when it is sound, else what is wrong;
// UNKNOWN_SCRIPT_TYPE for a script-data entry of a type other than 1 to 3. `scratch` holds the
// Flow check's bookkeeping for the call.
const char *check(const void *block, u64 size, Allocator &scratch);
extern const char *const UNKNOWN_SCRIPT_TYPE;

// Unpacks one script-data entry at `cursor` into `store` (null: consumed, not stored) and advances
// past it.
void unpack_dynamic_data(const u8 *&cursor, DynamicData *store);
// Unpacks a whole script-data block (count, then the entries).
void unpack_dynamic_data_block(const u8 *block, DynamicData *store);

// Store lookups under the chain head at `node`: the entry's data offset, or 0 when missing.
u32 table_offset(DynamicData &store, u32 node, u32 key);
bool has_table(DynamicData &store, u32 node, u32 key);

// The "level" type's callbacks; the user data is the `Application`.
void *load(void *application, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *application, void *block, Allocator &allocator, void *context);
void bring_online(void *application, void *block);
void take_offline(void *application, void *block);

} // namespace level_resource
} // namespace tarrowen
