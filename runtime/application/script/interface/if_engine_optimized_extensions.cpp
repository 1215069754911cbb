/*
 * Exposes AI and husk locomotion to Lua and registers the fade, volume and blood functions under
 * the same module name. Scripts create a table with an init call, register a unit to get an
 * integer id, then pass that id to setters that write targets and flags into the unit's record.
 * The update functions, called with a time step, hand those records to ai_locomotion_update or
 * husk_step, and getters read the results back. AI records and husk entries sit in two separate
 * tables on one shared module state, each with its own init and destroy call. An unusable id
 * raises a Lua error, which does not return, so the code after such a check may rely on it.
 */
#include "application/extensions/ai_locomotion_tables.h"
#include "application/extensions/ai_locomotion_update.h"
#include "application/extensions/blood_system.h"
#include "application/extensions/extension_module_state.h"
#include "application/extensions/fade_system.h"
#include "application/extensions/husk_locomotion.h"
#include "application/extensions/locomotion_math.h"
#include "application/extensions/volume_system.h"
#include "application/network/game_session.h"
#include "application/network/game_session_config.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/interface/game_session_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_math_support.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/physics/mover.h"
#include "foundation/memory/allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>

// The `EngineOptimizedExtensions` module: its frame and the AI locomotion controls.
namespace tarrowen {

namespace {

using namespace extensions;

const char MODULE[] = "EngineOptimizedExtensions";
// Set when the module is loaded and needed by test_callback, which makes its Lua call through it.
LuaEnvironment *environment = nullptr;

ExtensionModuleState &state() {
    return module_state();
}

// Does nothing when there are no tables, so destroying twice or initialising for the first time is
// harmless. The pointer is cleared after the delete because get_id and the update test it to tell
// whether the module is initialised. The allocator must be the one init_extensions created the
// tables with.
void free_ai_tables() {
    ExtensionModuleState &s = state();
    if (!s.ai) return;
    make_delete(memory_globals::default_allocator(), s.ai);
    s.ai = nullptr;
}

// Works like free_ai_tables for the husk table; husk_table raises once the pointer is null.
void free_husk_table() {
    ExtensionModuleState &s = state();
    if (!s.husks) return;
    make_delete(memory_globals::default_allocator(), s.husks);
    s.husks = nullptr;
}

// A live id: below the record count and not released.
u16 get_id(lua_State *L, int i = 1) {
    const lua_Integer id = luaL_checkinteger(L, i);
    AiLocomotionTables *t = state().ai;
    // The range is tested on the wide Lua integer before the id is narrowed, because 65537 cut to
    // 16 bits would pass as id 1. The order of the tests matters too: the record is read only
    // after the table and the index are known to be valid.
    if (!t || id < 0 || id >= lua_Integer(t->records.size()) || t->records[u32(id)].id == AI_RELEASED_ID)
        luaL_error(L, "bad extension id requested");
    return u16(id);
}

// The reference points into the records array, so take it anew after anything that may add
// records.
AiLocomotionExtension &get_record(lua_State *L, int i = 1) {
    const u16 id = get_id(L, i); // raises before a missing table is read
    return state().ai->records[id];
}

// Records hold a unit reference instead of a pointer, so a unit deleted while its record is still
// live shows up here as null and raises an error.
Unit &unit_of(lua_State *L, const AiLocomotionExtension &r) {
    Unit *unit = unit_reference::dereference(r.unit);
    if (!unit) luaL_error(L, "Accessing a deleted unit.");
    return *unit;
}

// The mover is optional on a unit. Callers fetch it before they change the record, so a unit
// without one raises with the record as it was.
Mover &mover_of(lua_State *L, Unit &unit) {
    if (!unit.active_mover) luaL_error(L, "Unit `%s` has no mover", unit.name.to_string());
    return *unit.active_mover;
}

// Stands in the function table for ai_locomotion_unregister_extension, so that call is accepted
// and changes nothing. A record is given up through set_disabled instead.
int nothing(lua_State *) {
    return 0;
}

// Looks a field type up by its hashed name and returns the address of the element inside
// config.types, so the result lasts no longer than that config. A missing type gives null and a
// warning.
const NetworkTypeDef *find_type(const NetworkConfig &config, const char *name) {
    const u32 id = IdString32(name).id();
    for (const NetworkTypeDef &type : config.types)
        if (type.name_id == id) return &type;
    // Limits the warning to one per slot for the life of the process. The slot is chosen by the
    // first letter: "position" uses slot 0 and "enemy_velocity" slot 1. A further name looked up
    // here would share slot 1 unless it began with p, and could then go unreported.
    static bool warned[2];
    bool &once = warned[name[0] == 'p' ? 0 : 1];
    if (!once) {
        char text[96];
        snprintf(text, sizeof(text), "The network configuration has no field type `%s`", name);
        logging::log(LOG_WARNING, "EngineExtension", text);
    }
    once = true;
    return nullptr;
}

// Takes exactly three arguments: physics world, navigation world and session. Calling it again
// throws away the previous tables, and with them every AI id handed out so far.
int init_extensions(lua_State *L) {
    if (lua_gettop(L) != 3) return luaL_error(L, "Missing parameters to init_extensions.");
    LuaStack stack = stack_of(L);
    PhysxPhysicsWorld *world = physics_world_script::get_world_unlocked(stack);
    void *navigation_world = stack.get_plugin_object(2, "WendralWorld", true);
    GameSession *session = game_session_of_handle(L, 3);
    ExtensionModuleState &s = state();
    // The old tables go only after the arguments have been read, so an argument that raises leaves
    // the running state in place.
    free_ai_tables();
    Allocator &a = memory_globals::default_allocator();
    s.ai = make_new<AiLocomotionTables>(a, a);
    s.physics_world = world;
    s.navigation_world = navigation_world;
    s.session = session;
    s.falling_test_orientation = {-0.5f, 0.0f, 0.0f, -0.5f};
    s.query_allocator = &a;
    // Without a session there is no network configuration to search, and both types stay null.
    s.position_type = session ? find_type(session->config(), "position") : nullptr;
    s.velocity_type = session ? find_type(session->config(), "enemy_velocity") : nullptr;
    return 0;
}

// Replaces any earlier husk table, which drops its entries. It neither needs nor touches the AI
// tables, so the two init calls can come in either order.
int init_husk_extensions(lua_State *) {
    free_husk_table();
    Allocator &a = memory_globals::default_allocator();
    state().husks = make_new<PackedIdArray<HuskLocomotionExtension>>(a, a);
    return 0;
}

int destroy_extensions(lua_State *) {
    free_ai_tables();
    return 0;
}

int destroy_husk_extensions(lua_State *) {
    free_husk_table();
    return 0;
}

// Adds the unit to the AI tables and returns the id that the other AI calls expect. The record
// keeps the unit's reference, not its address.
int register_extension(lua_State *L) {
    LuaStack stack = stack_of(L);
    Unit *unit = stack.get_unit(1);
    const float gravity = stack.get_float(2);
    const float return_speed = stack.get_float(3);
    // An explicit nil means full rotation. A missing argument is not nil to lua_isnil, so it goes
    // on to get_bool.
    const bool full_rotation = lua_isnil(L, 4) ? true : stack.get_bool(4);
    if (!state().ai) return luaL_error(L, "EngineOptimizedExtensions: init_extensions was not called");
    const u16 id =
        extensions::register_extension(*state().ai, unit->reference, gravity, return_speed, full_rotation);
    lua_pushinteger(L, id);
    return 1;
}

// Registration takes no game object id; this call supplies it afterwards.
int ai_ready(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    r.game_object_id = u32(luaL_checkinteger(L, 2));
    return 0;
}

// Starts a timed blend of the rotation speed modifier. The id is put on the rotation blend list,
// without which the new times would only be stored. With modifier 0.2, duration 2 and t 10, the
// modifier and its start value become 0.2 and the blend runs from 10 to 12.
int set_rotation_speed_modifier(lua_State *L) {
    const u16 id = get_id(L);
    LuaStack stack = stack_of(L);
    // The numbers are read before the record is touched, so a bad one leaves an earlier blend as
    // it was.
    const float modifier = stack.get_float(2), duration = stack.get_float(3), t = stack.get_float(4);
    AiLocomotionExtension &r = state().ai->records[id];
    r.rotation_speed_modifier = r.modifier_start = modifier;
    r.blend_start_time = t;
    r.blend_end_time = t + duration;
    add_to(*state().ai, AI_ROTATION_BLEND, id);
    return 0;
}

// A number, or its default for nil.
float number_or(lua_State *L, int i, float fallback) {
    if (lua_isnil(L, i)) return fallback;
    return stack_of(L).get_float(i);
}

int set_rotation_speed(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    // Passing nil restores a speed of 10.
    r.rotation_speed = number_or(L, 2, 10.0f);
    return 0;
}

int set_gravity(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    // Passing nil restores a gravity of 20.
    r.gravity = number_or(L, 2, 20.0f);
    return 0;
}

// Moves a record between the lists that decide how it is moved: 0 for free movement, 1 for the
// navigation mesh, 2 for the mover. It returns true only when type 2 was asked for and the mover
// could not be freed from what it penetrates; otherwise it returns nothing.
int set_movement_type(lua_State *L) {
    const u16 id = get_id(L);
    const lua_Integer type = luaL_checkinteger(L, 2);
    ExtensionModuleState &s = state();
    AiLocomotionExtension &r = s.ai->records[id];
    // An unknown type and the type already in force are both ignored without an error. Asking for
    // type 2 again therefore does not repeat the separation or the falling test below.
    if (type < 0 || type > 2 || u32(type) == r.movement_type()) return 0;
    Unit &unit = unit_of(L, r);
    if (type == 0) {
        switch_movement_lists(*s.ai, id, 0, false);
        return 0;
    }
    if (type == 1) {
        if (!s.navigation) return luaL_error(L, "EngineOptimizedExtensions: no navigation plug-in is loaded");
        // Navigation mesh records are split into an inside and an outside list, so the root
        // position is tested now to pick the right one.
        switch_movement_lists(*s.ai, id, 1, on_navmesh(s, unit.scene_graph.local[0].pos));
        return 0;
    }
    // Fetched before the lists are switched, so a unit without a mover raises while its record
    // still has the old type.
    Mover &mover = mover_of(L, unit);
    // Only a real Lua number sets the separation distance; nil, a missing argument or a numeric
    // string gives 0.5.
    const float separation = lua_type(L, 3) == LUA_TNUMBER ? stack_of(L).get_float(3) : 0.5f;
    switch_movement_lists(*s.ai, id, 2, false);
    const MoverSeparation freed = mover.separate(separation);
    // The mover is still stuck here. The record already has type 2, while the root node and the
    // falling flag keep their earlier values.
    if (freed.penetrated && !freed.separated) {
        lua_pushboolean(L, 1);
        return 1;
    }
    // A mover that penetrated nothing stays where it is, so only one that was pushed free takes
    // the new position.
    if (freed.penetrated) mover.set_position(freed.position);
    // Brings the unit's root to the mover, so both start from the same point after the separation.
    // The null rotation means that none is given.
    write_root_node(unit, mover.position, nullptr);
    AiLocomotionExtension &moved = s.ai->records[id];
    // The falling flag is settled at once from the final mover position, so is_falling does not
    // answer from the previous movement type.
    if (falling_test(s, mover, mover.position))
        moved.flags |= AI_FALLING;
    else
        moved.flags &= ~AI_FALLING;
    return 0;
}

// Moves the mover by the displacement at once and records the displacement with its duration for
// later updates. Anything but a vector in the second argument cancels it: the vector becomes zero
// and both times become -1.
int set_mover_displacement(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    LuaStack stack = stack_of(L);
    if (!stack.is_vector3(2)) {
        r.mover_displacement = {0, 0, 0};
        r.displacement_duration = r.displacement_remaining = -1.0f;
        return 0;
    }
    const Vector3 displacement = *stack.get_vector3(2);
    const float duration = stack.get_float(3);
    // Done before the record is written, so a deleted unit or a missing mover raises without
    // leaving a displacement behind.
    mover_of(L, unit_of(L, r)).move(displacement);
    r.mover_displacement = displacement;
    r.displacement_duration = r.displacement_remaining = duration;
    return 0;
}

// Changes only the x and y of the frame velocity. Its z and the record's stored velocity keep
// their values, unlike in set_wanted_velocity, which overwrites both vectors whole.
int set_wanted_velocity_flat(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    const Vector3 v = *stack_of(L).get_vector3(2);
    r.frame_velocity.x = v.x;
    r.frame_velocity.y = v.y;
    r.flags |= AI_WANTED_VELOCITY_SET;
    return 0;
}

int set_wanted_velocity(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    // Writing velocity as well means get_velocity returns the new value straight away, before any
    // update has run.
    r.frame_velocity = r.velocity = *stack_of(L).get_vector3(2);
    r.flags |= AI_WANTED_VELOCITY_SET;
    return 0;
}

int set_external_velocity(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    r.external_velocity = *stack_of(L).get_vector3(2);
    // Clearing the applied flag together with setting the other marks the new velocity as not yet
    // used, even if an earlier one had been.
    r.flags = (r.flags | AI_EXTERNAL_VELOCITY_SET) & ~AI_EXTERNAL_VELOCITY_APPLIED;
    return 0;
}

// Stores the rotation and marks it as pending. Passing nil only drops the mark; the stored
// quaternion stays but no longer counts as a request.
int set_wanted_rotation(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    if (lua_isnil(L, 2)) {
        r.flags &= ~AI_WANTED_ROTATION_PENDING;
        return 0;
    }
    const Vector4 q = *stack_of(L).get_vector4(2);
    r.wanted_rotation = {q.x, q.y, q.z, q.w};
    r.flags |= AI_WANTED_ROTATION_PENDING;
    return 0;
}

// Shared by the switches that are nothing more than one flag: it sets or clears that flag from the
// boolean in argument 2 and leaves the others alone.
int set_bit(lua_State *L, u32 bit) {
    AiLocomotionExtension &r = get_record(L);
    if (stack_of(L).get_bool(2))
        r.flags |= bit;
    else
        r.flags &= ~bit;
    return 0;
}

int use_lerp_rotation(lua_State *L) {
    return set_bit(L, AI_INTERPOLATED_ROTATION);
}

int set_check_falling(lua_State *L) {
    return set_bit(L, AI_CHECK_FALLING);
}

int set_affected_by_gravity(lua_State *L) {
    const u16 id = get_id(L);
    extensions::set_affected_by_gravity(*state().ai, id, stack_of(L).get_bool(2));
    return 0;
}

int get_velocity(lua_State *L) {
    stack_of(L).push_vector3(get_record(L).velocity);
    return 1;
}

int get_rotation_speed(lua_State *L) {
    lua_pushnumber(L, get_record(L).rotation_speed);
    return 1;
}

int get_rotation_speed_modifier(lua_State *L) {
    lua_pushnumber(L, get_record(L).rotation_speed_modifier);
    return 1;
}

int is_falling(lua_State *L) {
    lua_pushboolean(L, (get_record(L).flags & AI_FALLING) != 0);
    return 1;
}

// Writes the unit's root node directly and leaves the velocities in the record as they are. An
// explicit nil as third argument passes no rotation.
int teleport_to(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    LuaStack stack = stack_of(L);
    const Vector3 position = *stack.get_vector3(2);
    Quaternion rotation;
    const Quaternion *turn = nullptr;
    if (!lua_isnil(L, 3)) {
        const Vector4 q = *stack.get_vector4(3);
        rotation = {q.x, q.y, q.z, q.w};
        turn = &rotation;
    }
    write_root_node(unit_of(L, r), position, turn);
    return 0;
}

// Turns animation driven movement on or off and tells the script what changed. No change returns
// nothing. Otherwise the code and the game object id come back, and codes 1 and 2 add the root
// position and rotation: code 1 gives four values, code 3 gives two.
int set_animation_driven(lua_State *L) {
    const u16 id = get_id(L);
    LuaStack stack = stack_of(L);
    const bool enabled = stack.get_bool(2);
    bool gravity = false, translation_only = false;
    // The two options count only when the third argument is a boolean; otherwise both are false. A
    // missing fourth argument also reads as false.
    if (lua_type(L, 3) == LUA_TBOOLEAN) {
        gravity = lua_toboolean(L, 3) != 0;
        translation_only = lua_toboolean(L, 4) != 0;
    }
    // Copied before the switch, so the unit can be found afterwards without going back to the
    // record.
    const UnitReference reference = state().ai->records[id].unit;
    const AnimationSwitch change =
        extensions::set_animation_driven(*state().ai, id, enabled, gravity, translation_only);
    if (change.code == 0) return 0;
    lua_pushinteger(L, change.code);
    lua_pushinteger(L, change.game_object_id);
    if (change.code > 2) return 2;
    Unit *unit = unit_reference::dereference(reference);
    if (!unit) return luaL_error(L, "Accessing a deleted unit.");
    const LocalTransform &root = unit->scene_graph.local[0];
    stack.push_vector3(root.pos);
    const Quaternion q = math::quaternion_from_matrix3x3(root.rot);
    stack.push_vector4({q.x, q.y, q.z, q.w});
    return 4;
}

int set_animation_translation_scale(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    r.animation_translation_scale = *stack_of(L).get_vector3(2);
    return 0;
}

int set_animation_rotation_scale(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    r.animation_rotation_scale = stack_of(L).get_float(2);
    return 0;
}

// Serves both ai_locomotion_set_disabled and ai_locomotion_destroy_extension. The release is
// queued instead of carried out here.
int set_disabled(lua_State *L) {
    const u16 id = get_id(L);
    queue_release(*state().ai, id);
    return 0;
}

int get_debug_info(lua_State *L) {
    const AiLocomotionTables *t = state().ai;
    if (!t) return luaL_error(L, "EngineOptimizedExtensions: init_extensions was not called");
    // Scripts receive ten separate numbers and tell them apart by position only, so this order is
    // part of the interface.
    const u32 sizes[10] = {t->active.size(),
                           t->free_ids.size(),
                           t->lists[AI_FREE_MOVING].size(),
                           t->lists[AI_NAVMESH_OUTSIDE].size(),
                           t->lists[AI_NAVMESH_INSIDE].size(),
                           t->lists[AI_MOVER_MOVING].size(),
                           t->lists[AI_ANIMATION_DRIVEN_LIST].size(),
                           t->lists[AI_GRAVITY].size(),
                           t->lists[AI_ROTATION_BLEND].size(),
                           t->lists[AI_ANIMATION_TRANSLATION_DRIVEN_LIST].size()};
    for (u32 size : sizes)
        lua_pushinteger(L, size);
    return 10;
}

// Takes a unit, not an extension id, and so works on units that were never registered. A unit
// without an active mover is left alone without an error; an unknown name raises.
int set_active_mover(lua_State *L) {
    Unit *unit = stack_of(L).get_unit(1);
    const char *name = luaL_checkstring(L, 2);
    if (!unit->active_mover) return 0;
    const u32 id = IdString32(name).id();
    const Array<MoverDesc> &movers = unit->resource->movers;
    // The resource's descriptions and the unit's movers are matched by index: the name is found in
    // the first array and the mover taken from the second. The loop stops at the shorter one.
    for (u32 i = 0; i < movers.size() && i < unit->movers.size(); ++i) {
        if (movers[i].name != id) continue;
        unit->set_mover(unit->movers[i]);
        return 0;
    }
    return luaL_error(L, "Unit `%s` has no mover `%s`", unit->name.to_string(), name);
}

int set_traverse_logic(lua_State *L) {
    AiLocomotionExtension &r = get_record(L);
    // An explicit nil keeps the traverse logic set before; it does not clear it.
    if (lua_isnil(L, 2) && lua_gettop(L) >= 2) return 0;
    r.traverse_logic = stack_of(L).get_plugin_object(2, "WendralTraverseLogic", true);
    return 0;
}

// The scale getters answer any id below the record count, released ones included.
const AiLocomotionExtension &get_any_record(lua_State *L) {
    // Masking to 16 bits leaves no negative value, so only the upper bound needs a test: 65537
    // reads record 1, and -1 becomes 65535.
    const lua_Integer id = luaL_checkinteger(L, 1) & 0xFFFF;
    AiLocomotionTables *t = state().ai;
    if (!t || id >= lua_Integer(t->records.size())) luaL_error(L, "bad extension id requested");
    return t->records[u32(id)];
}

int get_animation_translation_scale(lua_State *L) {
    stack_of(L).push_vector3(get_any_record(L).animation_translation_scale);
    return 1;
}

int get_animation_rotation_scale(lua_State *L) {
    lua_pushnumber(L, get_any_record(L).animation_rotation_scale);
    return 1;
}

// Calls the function stored in the given table with 3 and 6 and expects no results. Errors are
// reported by the environment under the context named here.
int test_callback(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "locomotion_callback_test");
    if (lua_isnil(L, -1)) return luaL_error(L, "locomotion_callback_test is nil");
    lua_pushinteger(L, 3);
    lua_pushinteger(L, 6);
    ErrorContextScope scope("Lua callback", "locomotion_callback_test");
    environment->call(L, LuaEnvironment::REPORT_ERROR, 2, 0);
    // Clears the argument table, which is still on the stack after the call.
    lua_settop(L, 0);
    return 0;
}

int worktest(lua_State *L) {
    const Vector4 q = *stack_of(L).get_vector4(1);
    const Quaternion o = state().falling_test_orientation;
    // Forward and up both (0, 0, 1) leave no axes: the look rotation is the identity.
    char text[256];
    snprintf(text, sizeof(text), "Lua Quaternion: %f,%f,%f,%f VS CE %f,%f,%f,%f AND %f %f %f %f", q.w, q.x,
             q.y, q.z, 1.0, 0.0, 0.0, 0.0, o.w, o.x, o.y, o.z);
    logging::log(LOG_INFO, "EngineExtension", text);
    return 0;
}

// Returns the values 0 to 5 at the Lua indices 1 to 6.
int test_return_array(lua_State *L) {
    lua_createtable(L, 6, 0);
    for (int i = 0; i < 6; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Advances the AI records by dt and returns an array of handles for the units that the update
// reported. With nothing to report it returns no value, so the script sees nil instead of an empty
// table.
int locomotion_update(lua_State *L) {
    LuaStack stack = stack_of(L);
    const float t = stack.get_float(1);
    const float dt = stack.get_float(2);
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(dt > 0.0f)) return luaL_error(L, "Zero dt.");
    ExtensionModuleState &s = state();
    if (!s.ai) return luaL_error(L, "EngineOptimizedExtensions: init_extensions was not called");
    Array<UnitReference> reported(memory_globals::default_allocator());
    ai_locomotion_update(s, t, dt, reported);
    if (!reported.size()) return 0;
    lua_createtable(L, int(reported.size()), 0);
    for (u32 i = 0; i < reported.size(); ++i) {
        // Units travel to Lua as light userdata handles, and Lua arrays start at 1, hence the
        // shifted index.
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(reported[i]).pointer());
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// Husk locomotion

PackedIdArray<HuskLocomotionExtension> &husk_table(lua_State *L) {
    if (!state().husks) luaL_error(L, "EngineOptimizedExtensions: init_husk_extensions was not called");
    return *state().husks;
}

// Unknown and removed ids are refused before any lookup.
HuskLocomotionExtension &get_husk(lua_State *L) {
    PackedIdArray<HuskLocomotionExtension> &table = husk_table(L);
    const lua_Integer id = luaL_checkinteger(L, 1);
    // The bounds come before the cast: on a 64-bit lua_Integer, 4294967296 would otherwise turn
    // into id 0 and could reach another husk.
    if (id < 0 || id > lua_Integer(UINT32_MAX) || !table.contains(u32(id)))
        luaL_error(L, "bad extension id requested");
    return table.lookup(u32(id));
}

// Stricter than lua_toboolean, which takes 0 as true and nil as false; here both raise.
bool boolean_at(lua_State *L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

// Ties a unit to a new husk entry and returns its id. The unit needs an animation state machine
// with a move_speed variable, whose index is looked up once and kept.
int husk_register_extension(lua_State *L) {
    LuaStack stack = stack_of(L);
    Unit *unit = stack.get_unit(1);
    const u32 game_object = u32(luaL_checkinteger(L, 2));
    const u32 teleport_count = u32(luaL_checkinteger(L, 3));
    void *traverse_logic = stack.get_plugin_object(4, "WendralTraverseLogic", true);
    const bool full_rotation = lua_isnoneornil(L, 5) ? true : boolean_at(L, 5);
    PackedIdArray<HuskLocomotionExtension> &table = husk_table(L);
    const char *name = id_names::text(unit->resource->name);
    if (!unit->animation_state_machine) return luaL_error(L, "Unit %s has no animation state machine", name);
    const u32 speed = unit->animation_state_machine->find_variable(IdString32("move_speed").id());
    if (speed == AnimationStateMachine::NONE)
        return luaL_error(L, "State machine has no variable named %s in unit %s", "move_speed", name);
    // Added only after the checks have passed, so a refused unit leaves no half-filled entry in
    // the table.
    const u32 id = table.add();
    HuskLocomotionExtension &h = table.lookup(id);
    h.unit = unit->reference;
    h.base_position = unit->scene_graph.local[0].pos;
    h.animation_translation_scale = {1, 1, 1};
    h.traverse_logic = traverse_logic;
    h.game_object_id = game_object;
    h.speed_variable = speed;
    h.teleport_count = teleport_count;
    h.animation_rotation_scale = 1.0f;
    h.full_rotation = full_rotation;
    lua_pushinteger(L, id);
    return 1;
}

// get_husk is called for its check alone. Once it returns, argument 1 is known to be an integer
// that names an existing entry.
int husk_unregister_extension(lua_State *L) {
    get_husk(L);
    husk_table(L).remove(u32(lua_tointeger(L, 1)));
    return 0;
}

// Steps each husk and writes its new velocity, boxed, into the _velocity field of the unit's entry
// in the script table. That table is keyed by unit handle and must hold an entry for each husk
// whose unit still exists.
int husk_update(lua_State *L) {
    LuaStack stack = stack_of(L);
    const float dt = stack.get_float(1);
    GameSession *session = game_session_of_handle(L, 2);
    if (!(dt > 0.0f)) return luaL_error(L, "Zero dt.");
    if (!session) return luaL_error(L, "GameSession does not exist.");
    if (!lua_istable(L, 3)) return luaL_error(L, "No extension table passed in.");
    PackedIdArray<HuskLocomotionExtension> &table = husk_table(L);
    const HuskFieldIds ids = husk_field_ids();
    // The index advances only at the end of a completed step. With entries A, B, C and B's unit
    // gone, removal puts C into slot 1, and the same index then handles C; advancing would skip
    // it.
    for (u32 i = 0; i < table.entries.size();) {
        HuskLocomotionExtension &h = table.entries[i];
        Unit *unit = unit_reference::dereference(h.unit);
        if (!unit) {
            char text[128];
            snprintf(text, sizeof(text), "Husk %u lost its unit before it was unregistered; removed now",
                     unsigned(table.ids[i]));
            logging::log(LOG_WARNING, "EngineExtension", text);
            table.remove(table.ids[i]); // the last entry moves here
            continue;
        }
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(h.unit).pointer());
        // Replaces the handle on the stack with the script's entry, which stays there until the
        // pop at the end of the step.
        lua_gettable(L, 3);
        const char *name = id_names::text(unit->resource->name);
        error_context::push("unit", name);
        Vector3 velocity;
        const HuskStep step = husk_step(state(), h, *unit, *session, dt, ids, velocity);
        if (step == HUSK_ROOT_MODE_BAD) {
            // The context has to be popped by hand before raising, since the Lua error leaves the
            // loop and the normal pop is never reached.
            error_context::pop();
            return luaL_error(L, "this shit's whack");
        }
        error_context::pop();
        // An entry that is not a table raises Lua's own indexing error here.
        script_math::push_box(L, &velocity, sizeof velocity, "Vector3Box");
        lua_setfield(L, -2, "_velocity");
        lua_pop(L, 1);
        ++i;
    }
    return 0;
}

// Places the husk at once and replaces its velocity. The arguments are read and the unit is found
// before anything is written, so a failure leaves the husk where it was.
int husk_teleport_to(lua_State *L) {
    HuskLocomotionExtension &h = get_husk(L);
    LuaStack stack = stack_of(L);
    const Vector3 position = *stack.get_vector3(2);
    const Quaternion rotation = *stack.get_quaternion(3);
    const Vector3 velocity = *stack.get_vector3(4);
    Unit *unit = unit_reference::dereference(h.unit);
    if (!unit) return luaL_error(L, "Accessing a deleted unit.");
    write_root_node(*unit, position, &rotation);
    h.velocity = velocity;
    return 0;
}

int husk_set_is_network_driven(lua_State *L) {
    get_husk(L).network_driven = boolean_at(L, 2);
    return 0;
}

// Bounds are read only when the constraint is switched on. Switching it off needs no vectors and
// leaves the old bounds stored but unused by this flag.
int husk_set_is_constrained(lua_State *L) {
    HuskLocomotionExtension &h = get_husk(L);
    const bool on = boolean_at(L, 2);
    if (on) {
        LuaStack stack = stack_of(L);
        // Both corners are read before either is stored, so a bad second vector cannot leave a
        // mixed pair.
        const Vector3 lo = *stack.get_vector3(3), hi = *stack.get_vector3(4);
        h.constraint_min = lo;
        h.constraint_max = hi;
    }
    h.constrained = on;
    return 0;
}

int husk_set_is_affected_by_gravity(lua_State *L) {
    get_husk(L).affected_by_gravity = boolean_at(L, 2);
    return 0;
}

int husk_set_has_network_driven_rotation(lua_State *L) {
    get_husk(L).network_driven_rotation = boolean_at(L, 2);
    return 0;
}

int husk_set_animation_rotation_scale(lua_State *L) {
    HuskLocomotionExtension &h = get_husk(L);
    h.animation_rotation_scale = stack_of(L).get_float(2);
    return 0;
}

int husk_set_animation_translation_scale(lua_State *L) {
    HuskLocomotionExtension &h = get_husk(L);
    h.animation_translation_scale = *stack_of(L).get_vector3(2);
    return 0;
}

int husk_get_animation_translation_scale(lua_State *L) {
    stack_of(L).push_vector3(get_husk(L).animation_translation_scale);
    return 1;
}

int husk_get_animation_rotation_scale(lua_State *L) {
    lua_pushnumber(L, get_husk(L).animation_rotation_scale);
    return 1;
}

int husk_get_velocity(lua_State *L) {
    stack_of(L).push_vector3(get_husk(L).velocity);
    return 1;
}

// In registration order.
const ScriptFunction FUNCTIONS[] = {
    {"init_extensions", init_extensions},
    {"init_husk_extensions", init_husk_extensions},
    {"destroy_extensions", destroy_extensions},
    {"destroy_husk_extensions", destroy_husk_extensions},
    {"ai_locomotion_update", locomotion_update},
    {"ai_locomotion_unregister_extension", nothing},
    {"ai_locomotion_register_extension", register_extension},
    {"ai_locomotion_ai_ready", ai_ready},
    {"ai_locomotion_set_rotation_speed_modifier", set_rotation_speed_modifier},
    {"ai_locomotion_set_rotation_speed", set_rotation_speed},
    {"ai_locomotion_set_movement_type", set_movement_type},
    {"ai_locomotion_set_mover_displacement", set_mover_displacement},
    {"ai_locomotion_set_wanted_velocity_flat", set_wanted_velocity_flat},
    {"ai_locomotion_set_wanted_velocity", set_wanted_velocity},
    {"ai_locomotion_set_external_velocity", set_external_velocity},
    {"ai_locomotion_set_wanted_rotation", set_wanted_rotation},
    {"ai_locomotion_use_lerp_rotation", use_lerp_rotation},
    {"ai_locomotion_set_affected_by_gravity", set_affected_by_gravity},
    {"ai_locomotion_set_gravity", set_gravity},
    {"ai_locomotion_get_velocity", get_velocity},
    {"ai_locomotion_get_rotation_speed", get_rotation_speed},
    {"ai_locomotion_get_rotation_speed_modifier", get_rotation_speed_modifier},
    {"ai_locomotion_is_falling", is_falling},
    {"ai_locomotion_teleport_to", teleport_to},
    {"ai_locomotion_set_animation_driven", set_animation_driven},
    {"ai_locomotion_set_animation_translation_scale", set_animation_translation_scale},
    {"ai_locomotion_set_animation_rotation_scale", set_animation_rotation_scale},
    {"ai_locomotion_set_check_falling", set_check_falling},
    {"ai_locomotion_set_disabled", set_disabled},
    {"ai_locomotion_destroy_extension", set_disabled},
    {"ai_locomotion_get_debug_info", get_debug_info},
    {"ai_locomotion_set_active_mover", set_active_mover},
    {"ai_locomotion_set_traverse_logic", set_traverse_logic},
    {"ai_locomotion_get_animation_translation_scale", get_animation_translation_scale},
    {"ai_locomotion_get_animation_rotation_scale", get_animation_rotation_scale},
    {"ai_locomotion_test_callback", test_callback},
    {"ai_locomotion_worktest", worktest},
    {"test_return_array", test_return_array},
    {"ai_husk_locomotion_register_extension", husk_register_extension},
    {"ai_husk_locomotion_unregister_extension", husk_unregister_extension},
    {"ai_husk_locomotion_update", husk_update},
    {"ai_husk_locomotion_teleport_to", husk_teleport_to},
    {"ai_husk_locomotion_set_is_network_driven", husk_set_is_network_driven},
    {"ai_husk_locomotion_set_is_constrained", husk_set_is_constrained},
    {"ai_husk_locomotion_set_is_affected_by_gravity", husk_set_is_affected_by_gravity},
    {"ai_husk_locomotion_set_has_network_driven_rotation", husk_set_has_network_driven_rotation},
    {"ai_husk_locomotion_set_animation_rotation_scale", husk_set_animation_rotation_scale},
    {"ai_husk_locomotion_set_animation_translation_scale", husk_set_animation_translation_scale},
    {"ai_husk_locomotion_get_animation_translation_scale", husk_get_animation_translation_scale},
    {"ai_husk_locomotion_get_animation_rotation_scale", husk_get_animation_rotation_scale},
    {"ai_husk_locomotion_get_velocity", husk_get_velocity},
    {"fade_init_system", extensions::fade_init_system},
    {"fade_destroy_system", extensions::fade_destroy_system},
    {"fade_on_add_extension", extensions::fade_on_add_extension},
    {"fade_on_remove_extension", extensions::fade_on_remove_extension},
    {"fade_set_min_fade", extensions::fade_set_min_fade},
    {"fade_new_linked_units", extensions::fade_new_linked_units},
    {"fade_update", extensions::fade_update},
    {"volume_init_system", volume_script::init_system},
    {"volume_destroy_system", volume_script::destroy_system},
    {"volume_on_add_extension", volume_script::on_add_extension},
    {"volume_on_remove_extension", volume_script::on_remove_extension},
    {"volume_update", volume_script::update},
    {"volume_register_volume", volume_script::register_volume},
    {"volume_unregister_volume", volume_script::unregister_volume},
    {"volume_has_any_units_inside", volume_script::has_any_units_inside},
    {"volume_has_all_units_inside", volume_script::has_all_units_inside},
    {"blood_init_system", extensions::blood_init_system},
    {"blood_destroy_system", extensions::blood_destroy_system},
    {"blood_update", extensions::blood_update},
    {"blood_spawn_blood_ball", extensions::blood_spawn_blood_ball},
    {"blood_despawn_blood_ball", extensions::blood_despawn_blood_ball},
};
// Stops the build when a row is added or lost without this number being changed as well.
static_assert(sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]) == 72);

} // namespace

// Must run before scripts can use the module. The environment is kept by address and so has to
// outlive later calls. The navigation queries are looked up once, here; if none are found,
// set_movement_type raises for type 1.
void load_engine_optimized_extensions_api(LuaEnvironment &env, Application *, Allocator &) {
    environment = &env;
    register_functions(env, MODULE, FUNCTIONS);
    add_module_tables(env, {MODULE});
    state().navigation = find_navigation_queries();
}

} // namespace tarrowen
