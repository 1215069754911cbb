/*
 * Lets Lua spawn physics-driven blood units and clean them up again. The script object made by the
 * init call is argument 1 of the other calls. Spawning draws on a budget that the update call
 * refills, and each spawned unit is tracked until it is despawned or the system is destroyed.
 * References are resolved before use, since a unit can disappear without the system being told.
 */
#include "application/extensions/blood_system.h"

#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/actor.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>

namespace tarrowen::extensions {

namespace {

const char BLOOD_TYPE[] = "BloodSystem";

BloodSystem &blood_argument(lua_State *L) {
    return *static_cast<BloodSystem *>(stack_of(L).get_script_object(1, BLOOD_TYPE));
}

// Fills the gap with the last entry, so the order of `units` is not kept. A reference that is not
// in the list changes nothing.
void forget_blood_ball(BloodSystem &system, UnitReference unit) {
    for (u32 i = 0; i < system.units.size(); ++i)
        if (system.units[i] == unit) {
            system.units[i] = system.units.back();
            system.units.pop_back();
            return;
        }
}

} // namespace

int blood_init_system(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 2);
    const char *actor = luaL_checkstring(L, 3);
    const lua_Integer maximum = luaL_checkinteger(L, 4);
    BloodSystem *system =
        make_new<BloodSystem>(memory_globals::default_allocator(), memory_globals::default_allocator());
    system->world = world;
    // The id comes from the full string, while the text copy is cut to 63 characters; a long name
    // still finds its actor.
    system->actor_name = IdString32(actor).id();
    snprintf(system->actor_text, sizeof(system->actor_text), "%s", actor);
    system->spawned = 0;
    // A negative limit becomes 0, which makes each spawn call return nil.
    system->maximum = maximum < 0 ? 0u : u32(maximum);
    push_script_object(L, system, BLOOD_TYPE);
    return 1;
}

int blood_destroy_system(lua_State *L) {
    BloodSystem &system = blood_argument(L);
    // When the world is no longer live its units are left alone and only the system's own memory
    // is freed.
    if (is_live_world(system.world))
        for (UnitReference unit : system.units)
            if (unit_reference::dereference(unit)) plugin_api::world::destroy_unit(*system.world, unit);
    forget_script_object(L, &system);
    make_delete(memory_globals::default_allocator(), &system);
    return 0;
}

int blood_update(lua_State *L) {
    // Must run regularly: with a maximum of 3, the fourth spawn since the last update returns nil.
    blood_argument(L).spawned = 0;
    return 0;
}

int blood_spawn_blood_ball(lua_State *L) {
    BloodSystem &system = blood_argument(L);
    if (system.spawned >= system.maximum) {
        lua_pushnil(L);
        return 1;
    }
    ++system.spawned;
    LuaStack s = stack_of(L);
    const IdString64 name = s.get_id64(2);
    const Vector3 position = *s.get_vector3(3);
    const Quaternion rotation = *s.get_quaternion(4);
    const Vector3 direction = *s.get_vector3(5);
    const float speed = s.get_float(6);
    if (!is_live_world(system.world)) return luaL_error(L, "Accessing a released world.");

    const UnitReference unit =
        plugin_api::world::spawn_unit(*system.world, name, math::pose_from_quaternion(rotation, position));
    system.units.push_back(unit);

    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Normalises and applies the speed in one factor: direction (0, 3, 4) with speed 10 has length
    // 5, so k is 2 and the velocity (0, 6, 8). A direction of almost no length gives zero velocity
    // instead of a huge quotient.
    const float k = length < 0.0001f ? 0.0f : speed / length;
    const Vector3 v = {direction.x * k, direction.y * k, direction.z * k};
    const u32 index = plugin_api::unit::find_actor(unit, IdString32(system.actor_name));
    Actor *actor = index == UINT32_MAX ? nullptr : plugin_api::unit::actor(unit, index);
    // Without a simulated dynamic body the ball is still tracked and returned; it only gets no
    // velocity, and a warning is logged.
    if (actor && actor->is_simulated_dynamic()) {
        actor->set_velocity(v);
    } else {
        char text[256];
        snprintf(text, sizeof(text), "blood_spawn_blood_ball: unit `%s` %s actor %s; it spawns at rest",
                 lua_tostring(L, 2), actor ? "has no dynamic rigid body as" : "has no", system.actor_text);
        logging::log(LOG_WARNING, "EngineExtension", text);
    }
    push_unit(L, unit);
    return 1;
}

int blood_despawn_blood_ball(lua_State *L) {
    BloodSystem &system = blood_argument(L);
    LuaStack s = stack_of(L);
    const UnitReference reference = s.get_unit_reference(2);
    Unit *unit = unit_reference::dereference(reference);
    if (!unit) return luaL_error(L, "Invalid unit");
    unit->disable_physics();
    unit->set_unit_visibility(false, 255, false);
    unit->reload_flow();
    forget_blood_ball(system, reference);
    // The reference is resolved again after the calls above, so `unit` is read only if it still
    // exists.
    if (unit_reference::dereference(reference)) plugin_api::world::destroy_unit(*unit->world, reference);
    return 0;
}

} // namespace tarrowen::extensions
