#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

#include <cstdint>

struct lua_State;

namespace tarrowen {

class Actor;
class Camera;
class LuaEnvironment;
class Mover;
class Unit;

// A unit as Lua sees it: light userdata whose value is the unit reference times 4 plus 1.
struct LuaUnitHandle {
    uintptr_t value;

    static LuaUnitHandle from_reference(u32 reference) { return {(uintptr_t(reference) << 2) | 1}; }
    static bool is_handle(const void *p) { return (uintptr_t(p) & 3) == 1; }
    u32 reference() const { return u32(value >> 2); }
    void *pointer() const { return reinterpret_cast<void *>(value); }
};

// Lua's argument error "<expected> expected, got <the value>", the value named as the engine names
// it ("Unit", "World", "released Light", "Vector3") where Lua would say "userdata"; never returns.
// `arg` is an absolute stack index.
[[noreturn]] int script_type_error(lua_State *L, int arg, const char *expected);
// Whether the value is a full userdata of the metatable registered under that name.
bool is_script_udata(lua_State *L, int i, const char *metatable);
// luaL_checkudata with that error: the block of a full userdata of the metatable registered under
// that name.
void *check_script_udata(lua_State *L, int arg, const char *metatable);

// Converts between the engine's 0-based element indices and the ones scripts see.
extern i32 script_index_offset;

// The number at stack index `index`, truncated, from `lowest` to `highest`: outside (NaN too) it
// raises "%s => index %d is less than minimal index value %d" or the "greater than maximal" form.
// Read as a number, so that a value past the i32 range cannot wrap to an unrelated index.
i32 checked_index(lua_State *L, int index, i32 lowest, i32 highest);

// The number at stack index `index` as a 32-bit id or count the way the 64-bit build converts it:
// truncated to a 64-bit integer, then its low 32 bits. A number no 64-bit integer holds (NaN too)
// converts to the processor's "integer indefinite", whose low 32 bits are 0.
u32 checked_low_u32(lua_State *L, int index);

// The float checks share this byte: while it is set they are skipped, so that the error of a
// failed check is not replaced by another while it is being reported. The error handler sets it
// only while it writes its report; a failed check caught by the script leaves the checks on.
extern u8 float_check_guard;

// A window on the Lua stack: a non-negative index i names slot base + i, a negative index is
// passed on unchanged. Bindings use base 0; the result of a call has the slot below its first
// result as base.
struct LuaStack {
    lua_State *L;
    u32 base;
    u8 failed;
    // The environment that made the state, asked of the state at this window's first temporary and
    // kept: a binding that reads a math value and pushes its result asks once.
    LuaEnvironment *env = nullptr;

    int slot(int i) const { return i >= 0 ? int(base) + i : i; }

    // The environment that made the state (null for a state no environment made).
    inline LuaEnvironment *environment();

    // Argument getters: wrong types raise Lua type errors naming the argument as given here;
    // floats must be greater than -FLT_MAX ("Invalid float in get_..."). The getters and pushes
    // most bindings call are inline (their bodies end lua_environment.h): a value that passes
    // costs the Lua calls that read it and the tests, and anything else takes the checked path.
    bool get_bool(int i);
    inline float get_float(int i);
    // No float check.
    Vector2 *get_vector2(int i);
    inline Vector3 *get_vector3(int i);
    Vector4 *get_vector4(int i); // no float check
    Quaternion *get_quaternion(int i);
    Matrix4x4 *get_matrix4x4(int i);
    inline u32 get_unit_reference(int i);
    // The reference of a handle that still resolves: "Accessing a deleted unit." otherwise, before
    // a function that asserts on a dead reference is reached.
    inline u32 get_live_unit_reference(int i);
    // The live unit of a handle: "Accessing a deleted unit." when it no longer resolves.
    inline Unit *get_unit(int i);
    // Nil (or nothing) and handles that no longer resolve give null; any other value raises
    // "Object must be unit or nil".
    Unit *get_unit_or_nil(int i);
    // Names, hashed as they are read.
    IdString64 get_id64(int i);
    IdString32 get_id32(int i);
    // Checks for a table; its length.
    u32 get_table(int i);
    // The object of an engine full userdata of that module (the standard argument error otherwise).
    void *get_userdata(int i, const char *module);
    // Engine objects, as handles (script_object_table.h): the live object a handle of `type`
    // names; "Accessing a released <type>." for one that died, else the type error naming `type`.
    // The value is looked up, never followed.
    Actor *get_actor(int i);
    Mover *get_mover(int i);
    Camera *get_camera(int i);
    void *get_script_object(int i, const char *type);
    // An object a plug-in handed out (a navigation world, a traverse logic): 4-aligned light
    // userdata, never the engine's own (a handle or a temporary); else the type error naming
    // `type`. Only the plug-in knows whether it still lives: the value is passed there, never
    // followed here. Nil (or nothing) gives null where `or_nil`.
    void *get_plugin_object(int i, const char *type, bool or_nil = false);

    // An element index from a script: refuses values below the script index offset.
    inline u32 get_index(int i);
    void push_index(i32 index);

    bool is_vector2(int i);
    bool is_vector3(int i);
    bool is_vector4(int i);
    bool is_matrix4x4(int i);

    // New temporaries in the environment's ring, pushed as light userdata.
    void push_vector2(const Vector2 &v);
    inline void push_vector3(const Vector3 &v);
    void push_vector4(const Vector4 &v);
    void push_matrix4x4(const Matrix4x4 &m);

    // The type of argument 1 as the engine names it ("Vector3", "Stale Vector3", "Unit" ...).
    const char *type_name();

    // The checked paths of the inline getters: the value's errors, or the value when the float
    // checks are off while an error is reported.
    [[gnu::noinline]] float checked_float(float f);
    [[gnu::noinline]] Vector3 *checked_vector3(int i);
    // Static, so that the window's fields stay in registers across the Lua calls of a getter.
    [[noreturn, gnu::noinline, gnu::cold]] static void not_a_unit(lua_State *L, int i, int slot);
    [[noreturn, gnu::noinline, gnu::cold]] static void deleted_unit(lua_State *L);
};

} // namespace tarrowen

// The inline getters' bodies need the environment's temporary ring.
#include "application/script/lua_environment.h"
