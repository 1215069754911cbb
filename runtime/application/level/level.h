#pragma once

#include "application/flow/flow_context.h"
#include "application/unit/unit_reference.h"
#include "engine/physics/navigation_mesh.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Storyteller;

class Actor;
class ResourceManager;
class Unit;
class World;
struct LevelOverrideNode;
struct LevelVolume;

// A set of object-set names (IdString32) given by the script.
struct ObjectSetNames {
    const u32 *names;
    u32 count;
    bool contains(u32 name) const {
        for (u32 i = 0; i < count; ++i)
            if (names[i] == name) return true;
        return false;
    }
};

// Which items of a level spawn: without a requested set all do; else those in no set, in a
// requested one, or with every set ignored.
struct ObjectSetFilter {
    const ObjectSetNames *requested;
    const ObjectSetNames *ignored;
    bool includes(const u32 *sets, u32 count) const;
};

// Called while units spawn, at most once per 0.1 s of spawning time, so that a long load still
// draws frames.
struct LevelProgress {
    void (*function)(void *context);
    void *context;
    u64 last;    // performance counter at the last check
    u64 elapsed; // counter ticks since the last call
    void due();
};

// One instance of a level resource in a world: its own state (pose, script data, Flow instance,
// nested levels, overrides) and what it placed in the world.
class Level {
public:
    enum : u32 {
        TYPE_TAG = 0xA0DB49BA,
        EFFECT_PLACED = 0xFFFFFFFE,   // included, not started
        EFFECT_EXCLUDED = 0xFFFFFFFF, // left out by the object sets
        NO_HANDLE = 0xFFFFFFFF,
        MAX_NESTING = 64,
    };

    Level(Allocator &a, void *block, u64 resource_name, const FlowEnvironment &parent_flow, World *world,
          const Matrix4x4 &pose, u64 level_id, u64 override_id, const LevelOverrideNode *parent_overrides);
    ~Level();
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;

    // Before a level is made: a level nested more than MAX_NESTING deep (one that contains itself)
    // is fatal, naming the chain.
    static void check_nesting(const void *block, u64 resource_name, ResourceManager &resources);

    void spawn(const ObjectSetFilter &filter, LevelProgress *progress, bool nested);
    // Spawns the unit records [first, end).
    void spawn_units(u32 first, u32 end, const ObjectSetFilter &filter, LevelProgress *progress);
    // Hands a physics event record to the Flow node named by a trigger actor's event id.
    void trigger_flow_event(u32 id, const void *record);
    flow::FlowContext flow_context() { return {flow_data, flow_instance, &flow_owner, nullptr}; }
    const void *resource() const { return block; }

    // Queries (level_queries.cpp). The level unit index of a live unit of this level, else NO_HANDLE.
    u32 unit_index(const Unit *unit) const;
    // After the unit's Flow was rebuilt: binds it to the level Flow nodes it was bound to at spawn.
    void rebind_unit_flow(Unit *unit);
    // Starts, destroys or stops the placed effect; returns its entry before the call, NO_HANDLE for
    // an index out of range.
    enum EffectAction : u32 { EFFECT_START = 0, EFFECT_DESTROY = 1, EFFECT_STOP = 2 };
    u32 control_effect(u32 index, u32 action);
    // The storyteller's id for story `index` of the level's table; -1 without it.
    i32 play_story(u32 index, Storyteller *storyteller = nullptr); // null: the world's
    // Appends the level's volumes of that name, in resource order.
    void volumes_by_name(u32 name, Array<const LevelVolume *> &out) const;
    // Spawns the background units, every call again.
    void spawn_background();

    u32 type_tag;
    Allocator *allocator;
    void *block;
    u64 resource_name;
    World *world;
    Matrix4x4 pose;
    Matrix4x4 inverse_pose;
    const u8 *trigger_actor_records;
    const flow::FlowData *flow_data; // null: the level has no Flow
    DynamicData script_data;
    Array<Actor *> trigger_actors;
    u32 flow_generation;
    u32 flow_instance_size;
    u8 *flow_instance;
    FlowEnvironment flow_owner;
    Array<UnitReference> units;
    HashMap<Unit *, u32> unit_indices;
    UnitReference prototype_unit;
    Array<UnitReference> volume_units;
    Array<u32> effects;
    Array<Level *> nested;
    u64 level_id;
    u32 scatter;
    u32 broadphase;
    LevelOverrideNode *overrides;
    navigation::Mesh navigation_mesh; // over the resource's navigation data, or an empty block

private:
    void build_flow_instance();
    void construct_nested();
    Unit *spawn_stored_unit(const void *resource, const char *material);
    void spawn_trigger_actors(const ObjectSetFilter &filter);
    void bounds(Vector3 &min, Vector3 &max) const;
    Matrix4x4 effect_pose(u32 index) const;
};

// What Flow reads of its owning level: the resource's name id and the level's own unit (its
// prototype unit); 0 and none without a level.
inline u64 level_name(const Level *level) {
    return level ? level->resource_name : 0;
}
inline UnitReference level_unit(const Level *level) {
    return level ? level->prototype_unit : UNIT_REFERENCE_NONE;
}

// The pose of a position, rotation and scale: rows divided by their length (negated when the
// rotation mirrors) and scaled per axis, the position as translation.
Matrix4x4 compose_level_pose(const float position[3], const float rotation[4], const float scale[3]);

} // namespace tarrowen
