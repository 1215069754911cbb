#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/math_types.h"

struct lua_State;

namespace tarrowen {
class Unit;
}

namespace tarrowen::extensions {

// A unit dithered out while the camera is near its spine node. The unit is held by reference and
// the node by index, so a destroyed unit or a moved pose array is never read through.
struct FadeEntry {
    UnitReference unit;
    u32 spine_node; // "j_spine", or the root node when the unit has none
    float minimum_fade;
    float fade;
};

struct FadeSystem {
    explicit FadeSystem(Allocator &a) : entries(a) {}

    Array<FadeEntry> entries;
    u32 alpha_variable;
    u32 dither_flag;
};

namespace fade_system {

// The fade a camera at c gives a spine at s, never below `minimum`.
float target_fade(const Vector3 &s, const Vector3 &c, float minimum);
// Sets or clears the dither bit on the unit's meshes and those of every unit linked below it.
void set_dither(Unit &unit, u32 flag, bool on);
// Writes the alpha scalar into every material of the unit and of every unit linked below it.
void write_alpha(Unit &unit, u32 variable, float alpha);
// One frame: each live entry moves to the camera's target; dead units are dropped with a warning.
void update(FadeSystem &system, const Vector3 &camera);

} // namespace fade_system

// The script functions of the fade system.
int fade_init_system(lua_State *L);
int fade_destroy_system(lua_State *L);
int fade_on_add_extension(lua_State *L);
int fade_on_remove_extension(lua_State *L);
int fade_set_min_fade(lua_State *L);
int fade_new_linked_units(lua_State *L);
int fade_update(lua_State *L);

} // namespace tarrowen::extensions
