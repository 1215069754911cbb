#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/types.h"

struct lua_State;

namespace tarrowen {
class World;
}

namespace tarrowen::extensions {

// Spawns blood balls with a starting velocity, at most `maximum` between two updates. The live
// balls are kept in `units`, so destroying the system destroys them; a despawn takes its ball out.
struct BloodSystem {
    explicit BloodSystem(Allocator &a) : units(a) {}

    Array<UnitReference> units;
    World *world;
    u32 actor_name;
    char actor_text[64]; // the name, for warnings
    u32 spawned;
    u32 maximum;
};

// The script functions of the blood system.
int blood_init_system(lua_State *L);
int blood_destroy_system(lua_State *L);
int blood_update(lua_State *L);
int blood_spawn_blood_ball(lua_State *L);
int blood_despawn_blood_ball(lua_State *L);

} // namespace tarrowen::extensions
