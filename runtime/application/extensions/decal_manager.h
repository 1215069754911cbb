#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"

struct lua_State;

namespace tarrowen {

class World;

struct DecalSetting {
    u32 type; // IdString32
    Array<u64> unit_names{memory_globals::default_allocator()};
    float life_time;
    u32 maximum_count;
    u32 count;
};

// The hidden units of one unit resource. `setting` indexes the manager's settings, so the binding
// stays valid as settings are added.
struct DecalPool {
    u64 unit_name;
    u32 setting;
    Array<UnitReference> free_units{memory_globals::default_allocator()};
};

struct ActiveDecal {
    UnitReference unit;
    float expire_time;
    u64 unit_name;
    u8 attached;
    u32 type;
};

struct DecalManager {
    Array<ActiveDecal> active;
    Array<DecalSetting> settings;
    Array<DecalPool> pools; // few unit resources: searched linearly
    World *world;
};

// The `decal_manager_*` functions of `EngineOptimizedManagers`.
namespace decal_script {
int init(lua_State *L);
int destroy(lua_State *L);
int add_setting(lua_State *L);
int add_decal(lua_State *L);
int update(lua_State *L);
int clear_all_of_type(lua_State *L);
} // namespace decal_script

} // namespace tarrowen
