#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"

struct lua_State;

namespace tarrowen {

class Level;
struct LevelVolume;

namespace extensions {

struct VolumeUnit {
    UnitReference unit;
    Array<u32> inside{memory_globals::default_allocator()}; // volume name ids, in order of entry
};

struct RegisteredVolume {
    Level *level;
    u32 name_id;
    u32 first, count; // the run in the type's level volumes
    bool invert;
    i32 context, on_enter, on_exit, filter; // registry references, -1 when none
};

struct VolumeEvent {
    u32 type_id, volume_id;
    UnitReference unit;
    i32 callback, context;
    bool is_enter;
};

struct VolumeType {
    char name[64]; // for messages, cut to fit
    u32 name_id;
    Array<VolumeUnit> units;
    Array<RegisteredVolume> volumes;
    Array<const LevelVolume *> level_volumes;
    u32 updates_per_frame;
    u32 cursor;
};

struct VolumeSystem {
    Array<VolumeType *> types;
    Array<VolumeEvent> events;
    Array<RegisteredVolume> removed;
    bool dispatching;
};

// The `volume_*` functions of `EngineOptimizedExtensions`.
namespace volume_script {
int init_system(lua_State *L);
int destroy_system(lua_State *L);
int on_add_extension(lua_State *L);
int on_remove_extension(lua_State *L);
int update(lua_State *L);
int register_volume(lua_State *L);
int unregister_volume(lua_State *L);
int has_any_units_inside(lua_State *L);
int has_all_units_inside(lua_State *L);
} // namespace volume_script

} // namespace extensions
} // namespace tarrowen
