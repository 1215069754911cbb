/*
 * Gives Lua scripts their functions for reading and driving input devices. load_input_api walks
 * the input manager's devices and registers modules for them, storing a device pointer as the
 * upvalue of each function. A later call recovers that pointer through device or panel, checks any
 * button, axis, motor or contact index against the device, and then reads or changes the device
 * itself. Values, dead zones, thresholds and rumble live in the device objects and nothing is
 * cached here, so two modules bound to one device see each other's changes. Bad arguments end the
 * call with a Lua error.
 */
#include "application/application/application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/input/input_manager.h"
#include "engine/input/keyboard.h"
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/touch_panel.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/encoding.h"

#include <cstdio>

#include <lua.hpp>

// The input device modules: one module table per device, each function a closure over its
// device, so scripts pass only button, axis, motor or contact numbers (0-based, never offset).
namespace tarrowen {

namespace script_input_controller {

// A closure made without a device holds its module's name instead: calling it names the module.
void *device_upvalue(lua_State *L, const char *type_name) {
    // Tested before the type check below so that a missing device gets its own message, for
    // example "Tablet has no input device on this machine." luaL_error does not return, so the
    // code after it can rely on the upvalue not being a string.
    if (lua_type(L, lua_upvalueindex(1)) == LUA_TSTRING)
        luaL_error(L, "%s has no input device on this machine.", lua_tostring(L, lua_upvalueindex(1)));
    if (lua_type(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
        script_type_error(L, lua_upvalueindex(1), type_name);
    void *p = lua_touserdata(L, lua_upvalueindex(1));
    // Refuses a light userdata with either of its two lowest bits set, since a pointer to a device
    // aligned to four bytes has both clear.
    if (uintptr_t(p) & 3) script_type_error(L, lua_upvalueindex(1), type_name);
    return p;
}

InputController &device(lua_State *L) {
    return *static_cast<InputController *>(device_upvalue(L, "InputController"));
}

// The closure stores an InputController pointer as plain light userdata, so this cast needs that
// base to sit at the very start of TouchPanel. Functions that use it go in touch_panel_functions,
// whose modules are bound to touch panels.
TouchPanel &panel(lua_State *L) {
    return *static_cast<TouchPanel *>(device_upvalue(L, "TouchPanel"));
}

// An index of argument `arg` within 0..count-1, else the range error naming `what`.
u32 index_in(lua_State *L, int arg, u32 count, const char *what) {
    // The range is tested in the signed Lua type before narrowing, so -1 is refused instead of
    // wrapping to a huge u32. With a count of 14, indices 0 to 13 pass; with a count of 0 every
    // index is refused.
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 0) luaL_error(L, "%s => index %d is less than minimal index value %d", what, int(i), 0);
    if (i >= lua_Integer(count))
        luaL_error(L, "%s => index %d is greater than maximal index value %d", what, int(i), int(count) - 1);
    return u32(i);
}

// The limit comes from the device on each call, so one function serves devices with different
// numbers of buttons. The axis and motor versions work the same way on their own arrays.
u32 button_arg(lua_State *L, const InputController &c, int arg) {
    return index_in(L, arg, c.button_count(), "button id out of range");
}
u32 axis_arg(lua_State *L, const InputController &c, int arg) {
    return index_in(L, arg, c.axis_values.size(), "axis id out of range");
}
u32 motor_arg(lua_State *L, const InputController &c, int arg) {
    return index_in(L, arg, c.rumble_motors.size(), "rumble_motor id out of range");
}

int type(lua_State *L) {
    lua_pushstring(L, device(L).type);
    return 1;
}

int name(lua_State *L) {
    lua_pushstring(L, device(L).name);
    return 1;
}

int category(lua_State *L) {
    const InputController &c = device(L);
    // The order must match the numeric category values, 0 for a gamepad up to 3 for a keyboard.
    // The test below keeps a larger value from reading past the end of the table.
    static const char *const names[] = {"gamepad", "touch_panel", "mouse", "keyboard"};
    if (c.category > 3) return luaL_error(L, "Unknown category for input controller '%s'.", c.name);
    lua_pushstring(L, names[c.category]);
    return 1;
}

int num_buttons(lua_State *L) {
    lua_pushinteger(L, device(L).button_count());
    return 1;
}

// Returns the button's value as a number, whereas pressed and released return booleans.
int button(lua_State *L) {
    const InputController &c = device(L);
    lua_pushnumber(L, c.button(button_arg(L, c, 1)));
    return 1;
}

int pressed(lua_State *L) {
    const InputController &c = device(L);
    lua_pushboolean(L, c.pressed(button_arg(L, c, 1)));
    return 1;
}

int released(lua_State *L) {
    const InputController &c = device(L);
    lua_pushboolean(L, c.released(button_arg(L, c, 1)));
    return 1;
}

// Scans the words from the lowest button upwards and returns the first set bit, so the lowest
// index wins when several are set. If word 0 is zero and word 1 is 8, the result is 32 + 3 = 35.
// The zero test is required because __builtin_ctz is undefined for 0. With no bit set it returns
// no value at all, which a script reads as nil.
int first_set_bit(lua_State *L, const Array<u32> &bits) {
    for (u32 w = 0; w < bits.size(); ++w)
        if (bits[w]) {
            lua_pushinteger(L, 32 * w + u32(__builtin_ctz(bits[w])));
            return 1;
        }
    return 0;
}

int any_pressed(lua_State *L) {
    return first_set_bit(L, device(L).pressed_bits);
}

int any_released(lua_State *L) {
    return first_set_bit(L, device(L).released_bits);
}

int set_down_threshold(lua_State *L) {
    InputController &c = device(L);
    const float t = stack_of(L).get_float(1);
    // Clamps to 0..1: 1.5 is stored as 1 and -0.2 as 0, with no error raised.
    c.down_threshold = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return 0;
}

int down_threshold(lua_State *L) {
    lua_pushnumber(L, device(L).down_threshold);
    return 1;
}

int set_rumble_enabled(lua_State *L) {
    InputController &c = device(L);
    // Insists on a real boolean because lua_toboolean counts the number 0 as true, so
    // set_rumble_enabled(0) would otherwise switch rumble on.
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    c.rumble_enabled = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}

int num_rumble_motors(lua_State *L) {
    lua_pushinteger(L, device(L).rumble_motors.size());
    return 1;
}

// Sets the motor's base value, which is held apart from its list of effects; starting or clearing
// effects here does not write to it.
int set_rumble(lua_State *L) {
    InputController &c = device(L);
    const u32 motor = motor_arg(L, c, 1);
    c.rumble_motors[motor].base_value = stack_of(L).get_float(2);
    return 0;
}

// A number field of the effect table, or the default when it is absent or not a number.
float effect_field(lua_State *L, const char *field, float value) {
    // Reads from absolute stack index 2, so the caller must have its table there. The pop below
    // restores the stack, which lets calls follow one another freely. A numeric string such as "2"
    // has type string and therefore yields the default.
    lua_getfield(L, 2, field);
    if (lua_type(L, -1) == LUA_TNUMBER) value = stack_of(L).get_float(-1);
    lua_pop(L, 1);
    return value;
}

// Starts an effect on one motor from a table of optional fields, so an empty table is accepted and
// uses the defaults below. The returned number comes from add_rumble_effect.
int rumble_effect(lua_State *L) {
    InputController &c = device(L);
    const u32 motor = motor_arg(L, c, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2); // further arguments are not read
    float frequency = effect_field(L, "frequency", 0.0f);
    lua_getfield(L, 2, "period");
    const bool has_period = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    // A numeric period wins over frequency when the table has both: a period of 0.25 gives a
    // frequency of 4. The default passed here is never used, because has_period has already shown
    // the field to be a number.
    if (has_period) frequency = 1.0f / effect_field(L, "period", 1.0f);
    const float offset = effect_field(L, "offset", 0.0f);
    const float attack_level = effect_field(L, "attack_level", 1.0f);
    const float sustain_level = effect_field(L, "sustain_level", 1.0f);
    const float attack = effect_field(L, "attack", 0.0f);
    const float release = effect_field(L, "release", 0.0f);
    const float sustain = effect_field(L, "sustain", 0.0f);
    const float decay = effect_field(L, "decay", 0.0f);
    // The envelope goes in as attack, decay, sustain, release, which differs from the order the
    // fields are read in above. They are all floats, so the compiler would not notice two of them
    // swapped.
    lua_pushinteger(L, c.add_rumble_effect(motor, frequency, offset, attack_level, sustain_level, attack,
                                           decay, sustain, release));
    return 1;
}

int stop_rumble_effect(lua_State *L) {
    InputController &c = device(L);
    const u32 motor = motor_arg(L, c, 1);
    c.stop_rumble_effect(motor, u32(luaL_checkinteger(L, 2)));
    return 0;
}

// Compares the id with every effect in the motor's list, so an id that is not there gives false
// rather than an error.
int is_rumble_effect_playing(lua_State *L) {
    InputController &c = device(L);
    const u32 motor = motor_arg(L, c, 1);
    const u32 id = u32(luaL_checkinteger(L, 2));
    bool playing = false;
    for (const RumbleEffect &e : c.rumble_motors[motor].effects)
        playing = playing || e.id == id;
    lua_pushboolean(L, playing);
    return 1;
}

// Empties the motor's effect list but leaves its base value, so a level given through set_rumble
// stays until it is set again.
int stop_all_rumble_effects(lua_State *L) {
    InputController &c = device(L);
    c.rumble_motors[motor_arg(L, c, 1)].effects.clear();
    return 0;
}

// The name, or nil for an empty one (a button without a name).
int push_name_or_nil(lua_State *L, const DynamicString &text) {
    if (text.empty())
        lua_pushnil(L);
    else
        lua_pushstring(L, text.c_str());
    return 1;
}

int button_name(lua_State *L) {
    const InputController &c = device(L);
    // button_names must have an entry for every index below button_count, as that is the only
    // bound checked here.
    return push_name_or_nil(L, c.button_names[button_arg(L, c, 1)]);
}

int button_locale_name(lua_State *L) {
    const InputController &c = device(L);
    const u32 i = button_arg(L, c, 1);
    // The locale list may be shorter than the button count, so it needs a bound of its own; a
    // button past its end gives nil, just like one with an empty name.
    if (i >= c.button_locale_names.size()) {
        lua_pushnil(L);
        return 1;
    }
    return push_name_or_nil(L, c.button_locale_names[i]);
}

// Looks the name up by its IdString32 hash. An unknown name gives nil instead of an error, so
// scripts can test whether a device has a given button, axis or motor.
int push_index_of(lua_State *L, const HashMap<IdString32, u32> &map) {
    const IdString32 key(luaL_checkstring(L, 1));
    const u32 at = map.find(key);
    if (at == HASH_MAP_END)
        lua_pushnil(L);
    else
        lua_pushinteger(L, map.entries[at].value);
    return 1;
}

int button_id(lua_State *L) {
    return push_index_of(L, device(L).button_index_by_name);
}

int num_axes(lua_State *L) {
    lua_pushinteger(L, device(L).axis_values.size());
    return 1;
}

int axis(lua_State *L) {
    const InputController &c = device(L);
    const u32 i = axis_arg(L, c, 1);
    // A copy, so that mode and size arguments affect this one reading and leave the device's
    // stored dead zone alone.
    InputDeadZone zone = c.dead_zones[i];
    if (lua_gettop(L) > 1) {
        zone.mode = u32(luaL_checkinteger(L, 2));
        // With RAW as the mode no third argument is read; with the other modes the size comes from
        // argument 3.
        zone.size = zone.mode == DEAD_ZONE_NONE ? 0.0f : stack_of(L).get_float(3);
    }
    float out[3];
    // The dead zone is applied at reading time and the stored axis value stays as it was, so
    // scripts can read the same axis with different zones in one frame.
    apply_dead_zone(c.axis_values[i].v, zone, out);
    stack_of(L).push_vector3({out[0], out[1], out[2]});
    return 1;
}

int axis_name(lua_State *L) {
    const InputController &c = device(L);
    lua_pushstring(L, c.axis_names[axis_arg(L, c, 1)].c_str());
    return 1;
}

int axis_id(lua_State *L) {
    return push_index_of(L, device(L).axis_index_by_name);
}

int dead_zone(lua_State *L) {
    const InputController &c = device(L);
    const InputDeadZone &zone = c.dead_zones[axis_arg(L, c, 1)];
    lua_pushinteger(L, zone.mode);
    lua_pushnumber(L, zone.size);
    return 2;
}

// Replaces the stored zone that axis uses when it is called with an index alone. Unlike axis, this
// reads the size for every mode, RAW included.
int set_dead_zone(lua_State *L) {
    InputController &c = device(L);
    const u32 i = axis_arg(L, c, 1);
    const u32 mode = u32(luaL_checkinteger(L, 2));
    const float size = stack_of(L).get_float(3);
    c.dead_zones[i] = {mode, size, 1};
    return 0;
}

int rumble_motor_name(lua_State *L) {
    const InputController &c = device(L);
    lua_pushstring(L, c.rumble_motor_names[motor_arg(L, c, 1)].c_str());
    return 1;
}

int rumble_motor_id(lua_State *L) {
    return push_index_of(L, device(L).rumble_motor_index_by_name);
}

int active(lua_State *L) {
    lua_pushboolean(L, device(L).connected != 0);
    return 1;
}

// True only on the change from absent to present: with connected 1 and was_connected 0 it is true,
// and once both are 1 it is false while active remains true.
int connected(lua_State *L) {
    const InputController &c = device(L);
    lua_pushboolean(L, c.connected && !c.was_connected);
    return 1;
}

// The opposite change, so it is false for a device that was absent before and still is.
int disconnected(lua_State *L) {
    const InputController &c = device(L);
    lua_pushboolean(L, !c.connected && c.was_connected);
    return 1;
}

// Touch contacts: the id must name an active contact.
u32 contact_arg(lua_State *L, const TouchPanel &p) {
    const lua_Integer id = luaL_checkinteger(L, 1);
    // The two range tests must come first, as they guard the array read that follows them.
    if (id < 0 || id >= MAX_TOUCH_CONTACTS || !p.has_contact[id])
        luaL_error(L, "unknown contact id %d", int(id));
    return u32(id);
}

int num_contacts(lua_State *L) {
    const TouchPanel &p = panel(L);
    lua_Integer n = 0;
    for (u32 i = 0; i < MAX_TOUCH_CONTACTS; ++i)
        n += p.has_contact[i] ? 1 : 0;
    lua_pushinteger(L, n);
    return 1;
}

// Returns the active ids as separate results, not as a table: with contacts 0 and 3 active a
// script receives 0, 3. Ids can have gaps, so counting up to num_contacts is no substitute.
int contacts(lua_State *L) {
    const TouchPanel &p = panel(L);
    int n = 0;
    // Lua guarantees a C function only a small number of free stack slots, so room for the largest
    // possible result is reserved before pushing.
    luaL_checkstack(L, MAX_TOUCH_CONTACTS, "contacts");
    for (u32 i = 0; i < MAX_TOUCH_CONTACTS; ++i)
        if (p.has_contact[i]) {
            lua_pushinteger(L, i);
            ++n;
        }
    return n;
}

// Answers false for an id out of range, where contact_arg raises an error, so scripts can use it
// to test an id before calling the other contact functions.
int has_contact(lua_State *L) {
    const TouchPanel &p = panel(L);
    const lua_Integer id = luaL_checkinteger(L, 1);
    lua_pushboolean(L, id >= 0 && id < MAX_TOUCH_CONTACTS && p.has_contact[id]);
    return 1;
}

int accelerator_resolution(lua_State *L) {
    const TouchPanel &p = panel(L);
    stack_of(L).push_vector3(
        {p.accelerator_resolution[0], p.accelerator_resolution[1], p.accelerator_resolution[2]});
    return 1;
}

int resolution(lua_State *L) {
    const TouchPanel &p = panel(L);
    stack_of(L).push_vector3({p.resolution[0], p.resolution[1], 0.0f});
    return 1;
}

int edge(lua_State *L) {
    const TouchPanel &p = panel(L);
    const u32 e = p.edge[contact_arg(L, p)];
    switch (e) {
    // A contact at no edge returns no value, which a script reads as nil.
    case TOUCH_EDGE_NONE:
        return 0;
    case TOUCH_EDGE_TOP:
        lua_pushstring(L, "TOP");
        return 1;
    case TOUCH_EDGE_BOTTOM:
        lua_pushstring(L, "BOTTOM");
        return 1;
    case TOUCH_EDGE_LEFT:
        lua_pushstring(L, "LEFT");
        return 1;
    case TOUCH_EDGE_RIGHT:
        lua_pushstring(L, "RIGHT");
        return 1;
    default:
        TW_ASSERT(false, "Invalid edge flag!");
        return 0;
    }
}

int location(lua_State *L) {
    const TouchPanel &p = panel(L);
    const u32 id = contact_arg(L, p);
    stack_of(L).push_vector3({p.location[id][0], p.location[id][1], 0.0f});
    return 1;
}

int location_delta(lua_State *L) {
    const TouchPanel &p = panel(L);
    const u32 id = contact_arg(L, p);
    stack_of(L).push_vector3({p.location_delta[id][0], p.location_delta[id][1], 0.0f});
    return 1;
}

// One body for the per-contact float arrays of TouchPanel. The array is a template argument, so
// each instance is a plain function that fits the ScriptFunction table.
template <float (TouchPanel::*field)[MAX_TOUCH_CONTACTS]> int contact_number(lua_State *L) {
    const TouchPanel &p = panel(L);
    lua_pushnumber(L, (p.*field)[contact_arg(L, p)]);
    return 1;
}

int is_touch_up(lua_State *L) {
    const TouchPanel &p = panel(L);
    lua_pushboolean(L, p.touch_up[contact_arg(L, p)] > 0);
    return 1;
}

int is_touch_down(lua_State *L) {
    const TouchPanel &p = panel(L);
    lua_pushboolean(L, p.touch_down[contact_arg(L, p)] > 0);
    return 1;
}

int is_primary(lua_State *L) {
    const TouchPanel &p = panel(L);
    lua_pushboolean(L, contact_arg(L, p) == p.primary_contact);
    return 1;
}

int keystrokes(lua_State *L) {
    // The downcast relies on keyboard_functions being registered for the keyboard device alone.
    // The list it reads ends at the first zero slot or when all slots are used.
    const auto &k = static_cast<Keyboard &>(device(L));
    lua_newtable(L);
    // The device's update moved the frame's keystrokes to `last_keystrokes`.
    for (u32 i = 0; i < KEYSTROKE_SLOTS && k.last_keystrokes[i]; ++i) {
        const u32 code = k.last_keystrokes[i];
        // Codes below 32 stay integers so that scripts can compare them with the module's
        // constants: 13 equals Keyboard.ENTER. Other codes become text, so 97 arrives as "a".
        if (code < 32) {
            lua_pushinteger(L, code);
        } else {
            // Four bytes hold the longest UTF-8 sequence. No terminator is counted on, which is
            // why the string is pushed with an explicit length.
            char text[4];
            const char *end = encoding::utf8_encode(i32(code), text);
            lua_pushlstring(L, text, size_t(end - text));
        }
        // Slots count from 0 and Lua arrays from 1, hence the added 1.
        lua_rawseti(L, -2, int(i) + 1);
    }
    return 1;
}

// The *_index entries at the end are second names for the *_id functions.
const ScriptFunction controller_functions[] = {
    {"type", type},
    {"name", name},
    {"category", category},
    {"num_buttons", num_buttons},
    {"button", button},
    {"pressed", pressed},
    {"released", released},
    {"any_pressed", any_pressed},
    {"any_released", any_released},
    {"set_down_threshold", set_down_threshold},
    {"down_threshold", down_threshold},
    {"set_rumble_enabled", set_rumble_enabled},
    {"num_rumble_motors", num_rumble_motors},
    {"set_rumble", set_rumble},
    {"rumble_effect", rumble_effect},
    {"stop_rumble_effect", stop_rumble_effect},
    {"is_rumble_effect_playing", is_rumble_effect_playing},
    {"stop_all_rumble_effects", stop_all_rumble_effects},
    {"button_name", button_name},
    {"button_locale_name", button_locale_name},
    {"button_id", button_id},
    {"num_axes", num_axes},
    {"axis", axis},
    {"axis_name", axis_name},
    {"axis_id", axis_id},
    {"dead_zone", dead_zone},
    {"set_dead_zone", set_dead_zone},
    {"rumble_motor_name", rumble_motor_name},
    {"rumble_motor_id", rumble_motor_id},
    {"active", active},
    {"connected", connected},
    {"disconnected", disconnected},
    {"button_index", button_id},
    {"axis_index", axis_id},
    {"rumble_motor_index", rumble_motor_id},
};

// Touch panels get the shared button and axis functions plus the contact ones, but no rumble,
// threshold or dead zone setters. An entry using panel must not move to controller_functions,
// whose modules are bound to other device types.
const ScriptFunction touch_panel_functions[] = {
    {"type", type},
    {"name", name},
    {"active", active},
    {"connected", connected},
    {"disconnected", disconnected},
    {"num_contacts", num_contacts},
    {"contacts", contacts},
    {"has_contact", has_contact},
    {"num_axes", num_axes},
    {"axis", axis},
    {"axis_name", axis_name},
    {"axis_id", axis_id},
    {"accelerator_resolution", accelerator_resolution},
    {"resolution", resolution},
    {"edge", edge},
    {"location", location},
    {"location_delta", location_delta},
    {"pressure", contact_number<&TouchPanel::pressure>},
    {"major_axis_size", contact_number<&TouchPanel::major_axis_size>},
    {"minor_axis_size", contact_number<&TouchPanel::minor_axis_size>},
    {"size", contact_number<&TouchPanel::size>},
    {"is_touch_up", is_touch_up},
    {"is_touch_down", is_touch_down},
    {"is_primary", is_primary},
    {"num_buttons", num_buttons},
    {"button", button},
    {"pressed", pressed},
    {"released", released},
    {"any_pressed", any_pressed},
    {"any_released", any_released},
    {"button_name", button_name},
    {"button_id", button_id},
    {"button_index", button_id},
    {"axis_index", axis_id},
};

const ScriptFunction keyboard_functions[] = {{"keystrokes", keystrokes}};

const ScriptConstant controller_constants[] = {
    {"CIRCULAR", CIRCULAR}, {"INDEPENDENT", INDEPENDENT}, {"RAW", DEAD_ZONE_NONE}};

// These values must stay below 32, the limit under which keystrokes returns a code as a number.
const ScriptConstant keystroke_constants[] = {
    {"LEFT", 1},    {"RIGHT", 2},     {"UP", 3},  {"DOWN", 4},     {"INSERT", 5},     {"HOME", 6},
    {"END", 7},     {"BACKSPACE", 8}, {"TAB", 9}, {"PAGE_UP", 11}, {"PAGE_DOWN", 12}, {"ENTER", 13},
    {"F1", 14},     {"F2", 15},       {"F3", 16}, {"F4", 17},      {"F5", 18},        {"F6", 19},
    {"F7", 20},     {"F8", 21},       {"F9", 22}, {"F10", 23},     {"F11", 24},       {"F12", 25},
    {"DELETE", 26}, {"ESCAPE", 27},
};

// The functions into the module, each a closure over the device (or, without one, the module name).
void register_device(LuaEnvironment &env, const char *module, InputController *controller,
                     const ScriptFunction *functions, u32 count) {
    lua_State *L = env.L;
    // Leaves the module table on the stack for the loop and the final pop. An existing module is
    // extended, which is how Keyboard can be registered twice with different functions.
    env.get_or_create_module(module);
    for (u32 i = 0; i < count; ++i) {
        lua_pushstring(L, functions[i].name);
        if (controller)
            lua_pushlightuserdata(L, controller);
        else
            lua_pushstring(L, module);
        // Takes the device or module name off the stack as upvalue 1, the slot device_upvalue
        // reads. A light userdata carries no ownership, so the device must outlive every closure
        // made here.
        lua_pushcclosure(L, functions[i].function, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Deduces the table's length, so adding an entry needs no count to be updated.
template <u32 N>
void register_device(LuaEnvironment &env, const char *module, InputController *controller,
                     const ScriptFunction (&functions)[N]) {
    register_device(env, module, controller, functions, N);
}

void register_controller(LuaEnvironment &env, const char *module, InputController *controller) {
    register_device(env, module, controller, controller_functions);
    register_constants(env, module, controller_constants);
}

} // namespace script_input_controller

void load_input_api(LuaEnvironment &env, Application *application, Allocator &) {
    using namespace script_input_controller;
    // Without an application or input manager, Mouse, Keyboard and Tablet are still registered
    // with a null device, so calling their functions raises the "no input device" error. The
    // numbered modules are then not created at all.
    InputManager *m = application ? application->input_manager : nullptr;
    char module[32]; // room for any count
    if (m) {
        for (u32 i = 0; i < m->touch_panels.size(); ++i) {
            // Module names count from 1 while the arrays count from 0, so panel 0 becomes
            // TouchPanel1. The buffer can be reused because Lua copies the strings it is given.
            snprintf(module, sizeof module, "TouchPanel%u", i + 1);
            register_device(env, module, m->touch_panels[i], touch_panel_functions);
        }
        // The unnumbered name is bound to the same device as TouchPanel1, so state set through one
        // shows in the other.
        if (m->touch_panels.size() > 0)
            register_device(env, "TouchPanel", m->touch_panels[0], touch_panel_functions);
        if (m->simulated_touch_panel) {
            register_device(env, "SimulatedTouchPanel", m->simulated_touch_panel, touch_panel_functions);
            register_device(env, "SimulatedTouchPanel1", m->simulated_touch_panel, touch_panel_functions);
        }
    }
    register_controller(env, "Mouse", m ? m->mouse : nullptr);
    register_controller(env, "Keyboard", m ? m->keyboard : nullptr);
    if (m)
        for (u32 i = 0; i < m->xbox_controllers.size(); ++i) {
            // Only the controllers present now get a module, so with two of them Pad3 is not
            // registered here.
            snprintf(module, sizeof module, "Pad%u", i + 1);
            register_controller(env, module, m->xbox_controllers[i]);
        }
    register_controller(env, "Tablet", m ? m->tablet : nullptr);
    // Adds keystrokes to the module that register_controller filled above. Its constants follow in
    // the next call.
    register_device(env, "Keyboard", m ? m->keyboard : nullptr, keyboard_functions);
    register_constants(env, "Keyboard", keystroke_constants);
    if (m)
        for (u32 i = 0; i < m->ps4_controllers.size(); ++i) {
            snprintf(module, sizeof module, "PS4Pad%u", i + 1);
            register_controller(env, module, m->ps4_controllers[i]);
        }
}

} // namespace tarrowen
