/*
 * Turns Lua calls on a unit into calls on the `plugin_api::unit` functions and puts the results
 * back on the Lua stack. Argument 1 is the unit; the rest are converted by `LuaStack` or the
 * `luaL_check` readers, and the returned int tells Lua how many pushed values are results.
 * Signatures that recur are covered by templates taking the api function as a parameter, while the
 * others have a function of their own. A few work on the `Unit` directly instead. The three tables
 * at the end pair the script names with these functions, and nothing is kept here between calls.
 */
#include "application/script/interface/if_unit_animation.h"

#include "application/plugin/c_api/c_api_unit_animation.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_names.h"

#include <lua.hpp>
#include <string.h>

// Each function reads all its arguments, applies the script's defaults, then calls the unit C
// function that resolves the unit and does the work.
namespace tarrowen::unit_animation_script {

namespace {

namespace api = plugin_api::unit;

// The largest finite float marks an omitted start or end time, so that 0 stays usable as a real
// time.
const float NOT_GIVEN = 3.4028235e38f;

// Nil counts as omitted, so a script can skip a middle argument: `(unit, nil, nil, true)` loops
// with both times left at `NOT_GIVEN`. The count must be tested too, because `lua_isnil` is false
// for a slot past the top and a missing argument would look given.
bool given(lua_State *L, int i) {
    return lua_gettop(L) >= i && !lua_isnil(L, i);
}
// An explicit nil counts as present here and goes on to the typed reader. Swapping this for
// `given` would make nil select the default.
bool present(lua_State *L, int i) {
    return lua_gettop(L) >= i;
}

// Everything after the unit is optional. The short circuit on argument 4 makes a missing `loop`
// false, whereas `crossfade_animation` loops by default.
int play_simple_animation(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const float from = given(L, 2) ? s.get_float(2) : NOT_GIVEN;
    const float to = given(L, 3) ? s.get_float(3) : NOT_GIVEN;
    const bool loop = given(L, 4) && s.get_bool(4);
    const float speed = given(L, 5) ? s.get_float(5) : 1.0f;
    const IdString32 group = given(L, 6) ? s.get_id32(6) : IdString32();
    api::play_simple_animation(unit, from, to, loop, speed, group);
    return 0;
}

// A missing or nil group becomes the same default-constructed id that `play_simple_animation`
// uses, so a play and a stop that both omit it refer to the same group.
int stop_simple_animation(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    api::stop_simple_animation(unit, given(L, 2) ? s.get_id32(2) : IdString32());
    return 0;
}

// The speed is required, unlike in `play_simple_animation`; only the group may be left out.
int set_simple_animation_speed(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const float speed = s.get_float(2);
    api::set_simple_animation_speed(unit, speed, given(L, 3) ? s.get_id32(3) : IdString32());
    return 0;
}

// Only absence gives a default: nil is refused by the reader.
int crossfade_animation(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const IdString64 animation = s.get_id64(2);
    // The default 0 does not pass through `get_index`, so it is already the layer number the api
    // expects.
    const u32 layer = present(L, 3) ? s.get_index(3) : 0;
    const float blend_time = present(L, 4) ? s.get_float(4) : 0.0f;
    const bool loop = present(L, 5) ? s.get_bool(5) : true;
    // An absent type and "normal" both give 0, and "offset" gives 1. Another string raises an
    // error before the crossfade is started.
    u32 blend_type = 0;
    if (present(L, 6)) {
        const char *type = luaL_checkstring(L, 6);
        if (strcmp(type, "offset") == 0)
            blend_type = 1;
        else if (strcmp(type, "normal") != 0)
            return luaL_error(L, "Bad blend type specified");
    }
    // The id goes out as an unsigned value in a double, which holds every u32 exactly: an i32 of
    // -1 reaches the script as 4294967295. The two setters below read such an id back with
    // `checked_low_u32`.
    const i32 id = api::crossfade_animation(unit, animation, layer, blend_time, loop, blend_type);
    lua_pushnumber(L, double(u32(id)));
    return 1;
}

// Argument 2 is the id that `crossfade_animation` returned, taken as a plain 32-bit value and not
// as an index.
int crossfade_animation_set_time(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 id = checked_low_u32(L, 2);
    api::crossfade_animation_set_time(unit, id, s.get_float(3));
    return 0;
}

int crossfade_animation_set_speed(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 id = checked_low_u32(L, 2);
    api::crossfade_animation_set_speed(unit, id, s.get_float(3));
    return 0;
}

// The api function is a template argument, so each instantiation has the plain `int(lua_State *)`
// signature a function table needs, with no upvalue to carry the target.
template <bool (*F)(UnitReference)> int unit_flag(lua_State *L) {
    lua_pushboolean(L, F(stack_of(L).get_live_unit_reference(1)));
    return 1;
}

// A count is pushed as it is; `push_index` is kept for values that name a position.
template <u32 (*F)(UnitReference)> int unit_count(lua_State *L) {
    lua_pushinteger(L, lua_Integer(F(stack_of(L).get_live_unit_reference(1))));
    return 1;
}

template <void (*F)(UnitReference)> int unit_operation(lua_State *L) {
    F(stack_of(L).get_live_unit_reference(1));
    return 0;
}

// Names are compared as 32-bit ids, so the script's string is reduced to an id before the api sees
// it.
template <bool (*F)(UnitReference, IdString32)> int has_by_name(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    lua_pushboolean(L, F(unit, s.get_id32(2)));
    return 1;
}

// Triggers the event, with argument 4 as its parameter when more than two arguments are given.
void trigger(lua_State *L, LuaStack &s, UnitReference unit, IdString32 event) {
    // The choice rests on the stack height, so this must run before the caller pushes a result:
    // one extra value would turn a two-argument call into one that reads argument 4. Argument 3 is
    // not read.
    if (lua_gettop(L) == 2)
        api::animation_event(unit, event);
    else
        api::animation_event(unit, event, s.get_float(4));
}

// Follows the same argument rule as `trigger`, but calls the api function that reports the event's
// index. A negative index gives the script no value at all.
int animation_event(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const IdString32 event = s.get_id32(2);
    const bool with_parameter = lua_gettop(L) != 2;
    const float parameter = with_parameter ? s.get_float(4) : 0.0f;
    // The null pointer means "no parameter", which keeps it distinct from a parameter of 0. The
    // address is that of a local, valid only until this function returns.
    const i32 index = api::trigger_animation_event(unit, event, with_parameter ? &parameter : nullptr);
    if (index < 0) return 0;
    s.push_index(index);
    return 1;
}

// Translates the index to an event id and then triggers by id. The result is the script's own
// argument 2, pushed only after `trigger` has looked at the stack height.
int animation_event_by_index(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    const IdString32 event = *api::animation_event_by_index(unit, index);
    trigger(L, s, unit, event);
    lua_pushvalue(L, 2);
    return 1;
}

// Nothing for an event the machine does not list.
int index_by_animation_event(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const i32 index = api::index_by_animtion_event(unit, s.get_id32(2));
    if (index < 0) return 0;
    s.push_index(index);
    return 1;
}

// Serves variables and constraint targets. The pushed index is what the matching get and set
// functions take as argument 2, so a script can look a name up once and reuse the index.
template <u32 (*F)(UnitReference, IdString32)> int find_by_name(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    s.push_index(i32(F(unit, s.get_id32(2))));
    return 1;
}

// Searches the machine's resource directly instead of calling the api. A unit without a state
// machine answers false, not an error.
int animation_has_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    const Unit *unit = s.get_unit(1);
    const u32 name = s.get_id32(2).id();
    bool found = false;
    // The scan is linear and does not stop at a match; `found ||` keeps an earlier hit from being
    // overwritten by later names.
    if (const AnimationStateMachine *machine = unit->animation_state_machine)
        for (u32 v : machine->resource->variable_names)
            found = found || v == name;
    lua_pushboolean(L, found);
    return 1;
}

int animation_get_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    lua_pushnumber(L, api::animation_get_variable(unit, s.get_index(2)));
    return 1;
}

// The variable is addressed by index, so a script that has only the name must go through
// `animation_find_variable` first.
int animation_set_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    api::animation_set_variable(unit, index, s.get_float(3));
    return 0;
}

int animation_get_constraint_target(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    s.push_matrix4x4(*api::animation_get_constraint_target(unit, s.get_index(2)));
    return 1;
}

// The kind of argument 3 picks what of the target it sets.
int animation_set_constraint_target(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    // A Vector3 or a Vector4 selects its own overload; anything else falls through to the matrix
    // reader, which therefore also meets wrong types. The Vector4 is reinterpreted, not converted,
    // so this relies on `Quaternion` having the same memory layout.
    if (s.is_vector3(3))
        api::animation_set_constraint_target(unit, index, s.get_vector3(3));
    else if (s.is_vector4(3))
        api::animation_set_constraint_target(unit, index,
                                             reinterpret_cast<const Quaternion *>(s.get_vector4(3)));
    else
        api::animation_set_constraint_target(unit, index, s.get_matrix4x4(3));
    return 0;
}

// `lua_pushstring` makes its own copy, so the pointer from `F` needs to stay valid only until the
// push.
template <const char *(*F)(UnitReference)> int mode_name(lua_State *L) {
    lua_pushstring(L, F(stack_of(L).get_live_unit_reference(1)));
    return 1;
}

// Only the argument's type is checked here; which mode names are accepted is up to `F`.
template <void (*F)(UnitReference, const char *)> int set_mode(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    F(unit, luaL_checkstring(L, 2));
    return 0;
}

int animation_wanted_root_pose(lua_State *L) {
    LuaStack s = stack_of(L);
    s.push_matrix4x4(api::animation_wanted_root_pose(s.get_live_unit_reference(1)));
    return 1;
}

int set_animation_state_machine(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    size_t length = 0;
    // The length from Lua is used for both the remembered name and the id, so the two cover
    // exactly the same bytes.
    const char *name = luaL_checklstring(L, 2, &length);
    // Kept so that a refusal names the machine, not only its id.
    id_names::remember(name, u32(length));
    api::set_animation_state_machine(unit, IdString64(name, u32(length)));
    return 0;
}

// Returns the state as separate results, one per stored value, not as a table. A state of 3,
// `NONE`, 7 comes back as 3, nil, 7.
int animation_get_state(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Declared before the array that allocates from it, so it is destroyed after the array.
    TempAllocator2048 temp;
    Array<u32> state(temp);
    api::animation_get_state(unit, state);
    // Lua guarantees a C function only 20 free stack slots, and a state may hold more values than
    // that.
    lua_checkstack(L, int(state.size()));
    for (u32 value : state) {
        // The cast makes values from 2147483648 up negative: 4000000000 is pushed as -294967296.
        // `animation_set_state` casts to u32 and gets the same bits back.
        if (value == AnimationStateMachine::NONE)
            lua_pushnil(L);
        else
            lua_pushinteger(L, i32(value));
    }
    return int(state.size());
}

// Takes the values in the order `animation_get_state` returns them, so its results can be passed
// straight in after the unit.
int animation_set_state(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    TempAllocator2048 temp;
    Array<u32> state(temp);
    // `lua_gettop` counts trailing nils too, so a state that ends in `NONE` keeps its full length.
    for (int i = 2; i <= lua_gettop(L); ++i)
        state.push_back(lua_isnil(L, i) ? AnimationStateMachine::NONE : u32(luaL_checkinteger(L, i)));
    api::animation_set_state(unit, state);
    return 0;
}

// Seeds are pushed as doubles, so large ones stay positive, unlike the state values above. The
// stack is grown first because 32 seeds exceed the slots Lua guarantees.
int animation_get_seeds(lua_State *L) {
    LuaStack s = stack_of(L);
    const api::AnimationLayerSeeds seeds = api::animation_get_seeds(s.get_live_unit_reference(1));
    lua_checkstack(L, int(seeds.num_seeds));
    for (u32 i = 0; i < seeds.num_seeds; ++i)
        lua_pushnumber(L, double(seeds.seeds[i]));
    return int(seeds.num_seeds);
}

// Past the 32 a seed record holds, arguments are ignored.
int animation_set_seeds(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Zeroing sets `num_seeds` to 0, which the loop uses both as write position and as count. With
    // no seeds given, an empty record is still passed on.
    api::AnimationLayerSeeds seeds = {};
    // The limit is tested before the write, so the last slot filled is `MAX_ANIMATION_LAYER_SEEDS
    // - 1`.
    for (int i = 2; i <= lua_gettop(L) && seeds.num_seeds < api::MAX_ANIMATION_LAYER_SEEDS; ++i)
        seeds.seeds[seeds.num_seeds++] = checked_low_u32(L, i);
    api::animation_set_seeds(unit, &seeds);
    return 0;
}

// Takes name and value pairs and changes only the options named. Nothing is applied until the
// whole list has been read, so an unknown name leaves the unit as it was.
int set_animation_merge_options(lua_State *L) {
    LuaStack s = stack_of(L);
    const Unit *unit = s.get_unit(1);
    // Starting from the current values is what preserves unnamed options: `"max_drift", 0.5`
    // replaces `options[1]` alone. The order here must match `NAMES` and the parameters of the api
    // call below.
    float options[3] = {unit->max_start_time, unit->max_drift, unit->clock_fidelity};
    static const char *const NAMES[3] = {"max_start_time", "max_drift", "clock_fidelity"};
    for (int i = 2; i <= lua_gettop(L); i += 2) {
        const char *name = luaL_checklstring(L, i, nullptr);
        const float value = s.get_float(i + 1);
        // `k` ends as the position of the name, or as 3 when none matches. If a name is given
        // twice, the later value wins.
        u32 k = 0;
        while (k < 3 && strcmp(NAMES[k], name) != 0)
            ++k;
        if (k == 3) return luaL_error(L, "Unknown parameter %s", name);
        options[k] = value;
    }
    api::set_animation_merge_options(s.get_live_unit_reference(1), options[0], options[1], options[2]);
    return 0;
}

// The level is taken as the plain integer the script wrote, without the `get_index` step used for
// indices.
int set_bones_lod(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    api::set_bones_lod(unit, u32(luaL_checkinteger(L, 2)));
    return 0;
}

// Returns two results, time and then length. The layer is read as a plain integer, whereas
// `crossfade_animation` reads its layer through `get_index`.
int animation_layer_info(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Starting at zero keeps the pushed results defined even if the call leaves an output
    // untouched.
    double time = 0.0;
    float length = 0.0f;
    api::animation_layer_info(unit, u32(luaL_checkinteger(L, 2)), &time, &length);
    lua_pushnumber(L, time);
    lua_pushnumber(L, double(length));
    return 2;
}

// The unit keeps one switch per constraint kind, 0 to 6; other kinds would write past them.
int set_animation_constraint_enable(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    // Kept signed and at full width until the range test, so a negative kind is caught before it
    // can be used as an array index.
    const lua_Integer kind = luaL_checkinteger(L, 2);
    const bool enabled = s.get_bool(3);
    // The byte size equals the number of switches only while a switch takes one byte; a wider
    // element type would need a division here.
    const lua_Integer kinds = lua_Integer(sizeof unit->constraint_switches);
    if (kind < 0 || kind >= kinds)
        return luaL_error(L, "Unknown animation constraint kind %d (expected 0 to %d)", int(kind),
                          int(kinds - 1));
    unit->constraint_switches[kind] = enabled;
    return 0;
}

} // namespace

// The header declares these tables `extern`, which gives the const arrays external linkage, and it
// repeats their sizes. A new entry needs both sizes raised; a size larger than the list would
// compile and leave zeroed entries at the end.
const ScriptFunction simple_animations_and_events[13] = {
    {"play_simple_animation", play_simple_animation},
    {"stop_simple_animation", stop_simple_animation},
    {"set_simple_animation_speed", set_simple_animation_speed},
    {"crossfade_animation", crossfade_animation},
    {"crossfade_animation_set_time", crossfade_animation_set_time},
    {"crossfade_animation_set_speed", crossfade_animation_set_speed},
    {"is_crossfading_animation", unit_flag<api::is_crossfading_animation>},
    {"has_animation_state_machine", unit_flag<api::has_animation_state_machine>},
    {"has_animation_event", has_by_name<api::has_animation_event>},
    {"animation_event", animation_event},
    {"animation_event_by_index", animation_event_by_index},
    {"animation_event_count", unit_count<api::animation_event_count>},
    {"index_by_animation_event", index_by_animation_event},
};

// Several entries share a template and differ only in the api function, so a new binding with a
// matching signature needs just a row here.
const ScriptFunction state_machines[24] = {
    {"animation_find_variable", find_by_name<api::animation_find_variable>},
    {"animation_has_variable", animation_has_variable},
    {"animation_get_variable", animation_get_variable},
    {"animation_set_variable", animation_set_variable},
    {"animation_variable_count", unit_count<api::animation_variable_count>},
    {"animation_has_constraint_target", has_by_name<api::animation_has_constraint_target>},
    {"animation_find_constraint_target", find_by_name<api::animation_find_constraint_target>},
    {"animation_get_constraint_target", animation_get_constraint_target},
    {"animation_set_constraint_target", animation_set_constraint_target},
    {"animation_root_mode", mode_name<api::animation_root_node>},
    {"set_animation_root_mode", set_mode<api::set_animation_root_mode>},
    {"animation_wanted_root_pose", animation_wanted_root_pose},
    {"animation_bone_mode", mode_name<api::animation_bone_mode>},
    {"set_animation_bone_mode", set_mode<api::set_animation_bone_mode>},
    {"disable_animation_state_machine", unit_operation<api::disable_animation_state_machine>},
    {"enable_animation_state_machine", unit_operation<api::enable_animation_state_machine>},
    {"set_animation_state_machine", set_animation_state_machine},
    {"animation_get_state", animation_get_state},
    {"animation_set_state", animation_set_state},
    {"animation_get_seeds", animation_get_seeds},
    {"animation_set_seeds", animation_set_seeds},
    {"set_animation_merge_options", set_animation_merge_options},
    {"set_bones_lod", set_bones_lod},
    {"animation_layer_info", animation_layer_info},
};

// The only entry whose function writes to the `Unit` itself instead of going through the api.
const ScriptFunction constraint_enable[1] = {
    {"set_animation_constraint_enable", set_animation_constraint_enable},
};

} // namespace tarrowen::unit_animation_script
