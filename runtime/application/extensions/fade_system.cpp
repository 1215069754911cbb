/*
 * Fades units out by dithering as the camera comes close, with 0 for no fade and 1 for the
 * strongest. Scripts create the system, add and remove units, and call the update, which works out
 * a target for each entry from its spine position. Meshes and materials are touched there only
 * when the target differs from the stored fade. The stored fade therefore has to match what was
 * last written to the unit, and it is what newly linked units are given.
 */
#include "application/extensions/fade_system.h"

#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>

namespace tarrowen::extensions {

namespace fade_system {

float target_fade(const Vector3 &s, const Vector3 &c, float minimum) {
    const float dx = s.x - c.x, dy = s.y - c.y, dz = s.z - c.z;
    const float d2 = dx * dx + dy * dy;
    // The fade acts inside an upright cylinder around the camera, 0.7 in radius and 1.0 up and
    // down. The negated test also sends a NaN distance to the minimum.
    if (!(d2 < 0.49f && dz * dz < 1.0f)) return minimum;
    if (!(d2 > 0.25f)) return 1.0f;
    // Falls in a line from 1 at distance 0.5 to 0 at 0.7: at 0.6 it is about 0.5. The minimum then
    // applies as a floor, so a minimum of 0.6 would win there.
    float f = 1.0f - (std::sqrt(d2) - 0.5f) * 5.0000005f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return f > minimum ? f : minimum;
}

void set_dither(Unit &unit, u32 flag, bool on) {
    unit.set_shader_pass_flag_for_meshes(flag, on, true);
}

void write_alpha(Unit &unit, u32 variable, float alpha) {
    for (MeshObject *mesh : unit.meshes)
        for (Material *m : mesh->materials)
            if (m) m->set_scalar(variable, alpha);
    // Each call handles one unit and recurses into its children, so the depth of the recursion is
    // that of the unit links.
    for (Unit *child = unit.first_child; child; child = child->next_sibling)
        write_alpha(*child, variable, alpha);
}

void update(FadeSystem &system, const Vector3 &camera) {
    // The index advances only past live entries. When a dead one is dropped, the last entry takes
    // its slot and is looked at next, so none is skipped.
    for (u32 i = 0; i < system.entries.size();) {
        FadeEntry &e = system.entries[i];
        Unit *unit = unit_reference::dereference(e.unit);
        if (!unit) {
            logging::log(LOG_WARNING, "EngineExtension",
                         "fade_update: a faded unit was destroyed without fade_on_remove_extension; dropped");
            e = system.entries.back();
            system.entries.pop_back();
            continue;
        }
        ++i;
        const Matrix4x4 &pose = unit->scene_graph.world[e.spine_node];
        const float target = target_fade({pose.m[3][0], pose.m[3][1], pose.m[3][2]}, camera, e.minimum_fade);
        // Exact comparison is enough: out of range the target is the minimum itself and close by
        // it is 1, so a unit at rest in either zone costs no material writes.
        if (target == e.fade) continue;
        if (target != 0.0f) {
            // The flag is switched on only when the fade leaves 0, which is why the old fade must
            // not be overwritten before this test.
            if (e.fade == 0.0f) set_dither(*unit, system.dither_flag, true);
        } else {
            set_dither(*unit, system.dither_flag, false);
        }
        e.fade = target;
        write_alpha(*unit, system.alpha_variable, target);
    }
}

} // namespace fade_system

namespace {

const char FADE_TYPE[] = "FadeSystem";

FadeSystem &fade_argument(lua_State *L) {
    return *static_cast<FadeSystem *>(stack_of(L).get_script_object(1, FADE_TYPE));
}

// The first entry of the unit; null for none.
FadeEntry *fade_entry_of(FadeSystem &system, UnitReference unit) {
    for (FadeEntry &e : system.entries)
        if (e.unit == unit) return &e;
    return nullptr;
}

} // namespace

int fade_init_system(lua_State *L) {
    // A render configuration without the flag is the game's mistake, not the engine's end.
    const IdString32 dither("one_bit_alpha");
    const ShaderPassFlags &flags = render_globals::shader_pass_flags();
    // Tested before the system is allocated, since luaL_error does not return and would leave the
    // allocation without an owner.
    if (!flags.has_flag(dither))
        return luaL_error(L, "fade_init_system: the render configuration has no shader pass flag \"%s\"",
                          "one_bit_alpha");
    FadeSystem *system =
        make_new<FadeSystem>(memory_globals::default_allocator(), memory_globals::default_allocator());
    system->alpha_variable = IdString32("inv_jitter_alpha").id();
    system->dither_flag = u32(flags.flag(dither));
    push_script_object(L, system, FADE_TYPE);
    return 1;
}

int fade_destroy_system(lua_State *L) {
    FadeSystem *system = &fade_argument(L);
    forget_script_object(L, system);
    make_delete(memory_globals::default_allocator(), system);
    return 0;
}

int fade_on_add_extension(lua_State *L) {
    FadeSystem &system = fade_argument(L);
    LuaStack s = stack_of(L);
    Unit &unit = *s.get_unit(2);
    // Without a spine the root node stands in, so the unit still fades by its position.
    const i32 spine = unit.find_node(IdString32("j_spine").id());
    // Both the minimum and the fade start at 0, so the unit's meshes stay untouched until an
    // update finds a different target.
    system.entries.push_back({unit.reference, spine < 0 ? 0u : u32(spine), 0.0f, 0.0f});
    return 0;
}

int fade_on_remove_extension(lua_State *L) {
    FadeSystem &system = fade_argument(L);
    LuaStack s = stack_of(L);
    const UnitReference reference = s.get_unit_reference(2);
    FadeEntry *e = fade_entry_of(system, reference);
    // A unit with no entry is passed over quietly, so removing it twice does no harm.
    if (!e) return 0;
    if (e->fade > 0.00001f) {
        // A unit destroyed already has no meshes to restore, but its entry is still removed below.
        if (Unit *unit = unit_reference::dereference(reference)) {
            fade_system::set_dither(*unit, system.dither_flag, false);
            fade_system::write_alpha(*unit, system.alpha_variable, 0.0f);
        }
    }
    *e = system.entries.back();
    system.entries.pop_back();
    return 0;
}

int fade_set_min_fade(lua_State *L) {
    FadeSystem &system = fade_argument(L);
    LuaStack s = stack_of(L);
    const UnitReference reference = s.get_unit_reference(2);
    const float value = s.get_float(3);
    // Takes effect at the next update: with a minimum of 0.3 and the camera far off, the target
    // becomes 0.3 and dithering starts.
    if (FadeEntry *e = fade_entry_of(system, reference)) e->minimum_fade = value;
    return 0;
}

int fade_new_linked_units(lua_State *L) {
    FadeSystem &system = fade_argument(L);
    LuaStack s = stack_of(L);
    FadeEntry *e = fade_entry_of(system, s.get_unit_reference(2));
    if (!e) return luaL_error(L, "Unit not found in fadesystem");
    // At fade 0 there is nothing to copy. Once the fade leaves 0, the update writes to the units
    // linked by then as well.
    if (!(e->fade > 0.0f)) return 0;
    if (!lua_istable(L, 3)) return luaL_error(L, "Third variable must be a table");
    const float fade = e->fade;
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        Unit &linked = *s.get_unit(-1);
        // The update writes nothing while the target stays the same, so units linked in the
        // meantime must be given the current fade here.
        fade_system::set_dither(linked, system.dither_flag, true);
        fade_system::write_alpha(linked, system.alpha_variable, fade);
        lua_pop(L, 1);
    }
    return 0;
}

int fade_update(lua_State *L) {
    FadeSystem &system = fade_argument(L);
    LuaStack s = stack_of(L);
    fade_system::update(system, *s.get_vector3(2));
    return 0;
}

} // namespace tarrowen::extensions
