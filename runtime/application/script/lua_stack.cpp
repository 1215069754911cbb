#include "application/script/lua_stack.h"

#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit_reference.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

i32 script_index_offset = 1;
u8 float_check_guard = 0;

namespace {

// The error paths of the getters stay out of line, so that a getter that passes keeps no frame
// for them.
[[noreturn, gnu::noinline, gnu::cold]] void invalid_float(lua_State *L, const char *message) {
    luaL_error(L, "%s", message);
    __builtin_unreachable();
}

// NaN, -infinity and -FLT_MAX fail; +infinity passes.
inline void check_floats(lua_State *L, const float *v, u32 n, const char *message) {
    if (float_check_guard) return;
    for (u32 i = 0; i < n; ++i) {
        if (!(v[i] > -FLT_MAX)) invalid_float(L, message);
    }
}

inline u32 tag_of(const void *p) {
    u32 tag;
    memcpy(&tag, p, 4);
    return tag;
}

const char *value_name(lua_State *L, int slot);

// "bad argument #i to 'function' (Unit expected, got World)": the value named as the engine names
// it, where Lua would say "userdata" of both. A math value kept past its frame says so: a game
// that stores one in a global meets it in a later frame.
[[noreturn, gnu::noinline, gnu::cold]] void wrong_type(lua_State *L, int i, int slot, const char *expected) {
    const char *got = value_name(L, slot);
    if (strncmp(got, "Stale ", 6) == 0)
        luaL_argerror(L, i,
                      lua_pushfstring(L,
                                      "%s expected, got a %s of an earlier frame (math values last until "
                                      "the frame ends; keep one across frames in a Vector3Box, QuaternionBox "
                                      "or Matrix4x4Box)",
                                      expected, got + 6));
    luaL_argerror(L, i, lua_pushfstring(L, "%s expected, got %s", expected, got));
    __builtin_unreachable();
}

// The object of a live handle given out as `type`; a dead handle of that type is "Accessing a
// released <type>.", anything else the type error. The value is looked up, never followed.
void *live_object(LuaStack &s, int i, const char *type) {
    const int slot = s.slot(i);
    const void *value = lua_type(s.L, slot) == LUA_TLIGHTUSERDATA ? lua_touserdata(s.L, slot) : nullptr;
    const LuaEnvironment *env = s.environment();
    const ScriptObjectTable::Entry *e = value && env ? env->resolve_object(value) : nullptr;
    // Merged literals make most names the same pointer.
    if (e && (e->type == type || strcmp(e->type, type) == 0)) return const_cast<void *>(e->object);
    // A dead handle of another type is the type error; one too old to name its type is taken for
    // what was asked for: no handle of the engine's is anything but a released object then.
    const char *was = value && env && !e ? env->script_objects.last_type(value) : nullptr;
    if (was ? strcmp(was, type) == 0
            : env && !e && ScriptObjectTable::is_handle(value) && env->script_objects.was_handle(value))
        luaL_error(s.L, "Accessing a released %s.", type);
    wrong_type(s.L, i, slot, type);
}

// A temporary of that tag: light userdata inside the environment's ring (a full userdata's block
// never lies there), 4-aligned. The tag word is read only there: any other address could be
// anything, a freed object's memory among them.
[[gnu::noinline]] void *checked_tagged(LuaStack &s, int i, u32 tag, const char *name) {
    const int slot = s.slot(i);
    void *p = lua_type(s.L, slot) == LUA_TLIGHTUSERDATA ? lua_touserdata(s.L, slot) : nullptr;
    const LuaEnvironment *env = s.environment();
    if (!p || (uintptr_t(p) & 3) != 0 || !env || !env->in_temp_ring(p) || tag_of(p) != tag)
        wrong_type(s.L, i, slot, name);
    return p;
}

inline void *temp_tagged(LuaStack &s, int i, u32 tag, const char *name) {
    void *p = lua_touserdata(s.L, s.slot(i));
    const LuaEnvironment *env = s.environment();
    if ((uintptr_t(p) & 3) == 0 && env && env->in_temp_ring(p) && tag_of(p) == tag) return p;
    return checked_tagged(s, i, tag, name);
}

inline bool is_tagged(LuaStack &s, int i, u32 tag) {
    const int slot = s.slot(i);
    if (lua_type(s.L, slot) != LUA_TLIGHTUSERDATA) return false;
    const void *p = lua_touserdata(s.L, slot);
    const LuaEnvironment *env = s.environment();
    return p && (uintptr_t(p) & 3) == 0 && env && env->in_temp_ring(p) && tag_of(p) == tag;
}

template <typename T> inline void push_temp(LuaStack &s, const T &value, u32 size, u32 tag) {
    LuaTempValue *temp = s.environment()->reserve_temp(s.L, size, tag);
    memcpy(temp->components(), &value, sizeof(T));
    lua_pushlightuserdata(s.L, temp);
}

const char *temp_value_name(u32 tag) {
    switch (tag) {
    case LUA_TEMP_VECTOR2:
        return "Vector2";
    case LUA_TEMP_VECTOR3:
        return "Vector3";
    case LUA_TEMP_VECTOR4:
        return "Vector4";
    case LUA_TEMP_MATRIX4X4:
        return "Matrix4x4";
    case LUA_TEMP_VECTOR2 + 1:
        return "Stale Vector2";
    case LUA_TEMP_VECTOR3 + 1:
        return "Stale Vector3";
    case LUA_TEMP_VECTOR4 + 1:
        return "Stale Vector4";
    case LUA_TEMP_MATRIX4X4 + 1:
        return "Stale Matrix4x4";
    default:
        return nullptr;
    }
}

// The tag word is read only inside the temporary ring; a handle names its entry's type.
const char *light_userdata_name(lua_State *L, const void *p) {
    if (!p) return "nullptr";
    if ((uintptr_t(p) & 3) == 1) return "Unit";
    if ((uintptr_t(p) & 3) == 3) return "Entity";
    const LuaEnvironment *env = LuaEnvironment::from_state(L);
    if ((uintptr_t(p) & 3) == 0 && env->in_temp_ring(p)) {
        const char *name = temp_value_name(tag_of(p));
        return name ? name : "unknown light userdata";
    }
    if (const ScriptObjectTable::Entry *e = env->resolve_object(p)) return e->type;
    if (const char *was = env->script_objects.last_type(p)) return lua_pushfstring(L, "released %s", was);
    return env->script_objects.was_handle(p) ? "released object" : "unknown light userdata";
}

// The registry key under which the userdata's metatable is stored.
const char *full_userdata_name(lua_State *L, int slot) {
    if (!lua_getmetatable(L, slot)) return "unknown full userdata";
    const int metatable = lua_gettop(L);
    const char *name = "unknown full userdata";
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, metatable)) {
            name = lua_tostring(L, -2); // the registry keeps the string alive
            lua_pop(L, 2);
            break;
        }
        lua_pop(L, 1);
    }
    lua_settop(L, metatable - 1);
    return name;
}

const char *value_name(lua_State *L, int slot) {
    switch (lua_type(L, slot)) {
    case LUA_TLIGHTUSERDATA:
        return light_userdata_name(L, lua_touserdata(L, slot));
    case LUA_TUSERDATA:
        return full_userdata_name(L, slot);
    default:
        return lua_typename(L, lua_type(L, slot));
    }
}

} // namespace

int script_type_error(lua_State *L, int arg, const char *expected) {
    wrong_type(L, arg, arg, expected);
}

bool is_script_udata(lua_State *L, int i, const char *metatable) {
    if (lua_type(L, i) != LUA_TUSERDATA || !lua_getmetatable(L, i)) return false;
    luaL_getmetatable(L, metatable);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

void *check_script_udata(lua_State *L, int arg, const char *metatable) {
    if (is_script_udata(L, arg, metatable)) return lua_touserdata(L, arg);
    wrong_type(L, arg, arg, metatable);
}

bool LuaStack::get_bool(int i) {
    luaL_checktype(L, slot(i), LUA_TBOOLEAN);
    return lua_toboolean(L, slot(i)) != 0;
}

float LuaStack::checked_float(float f) {
    check_floats(L, &f, 1, "Invalid float in get_float.");
    return f;
}

Vector2 *LuaStack::get_vector2(int i) {
    auto *v = static_cast<LuaTempValue *>(temp_tagged(*this, i, LUA_TEMP_VECTOR2, "Vector2"));
    return reinterpret_cast<Vector2 *>(v->components());
}

Vector3 *LuaStack::checked_vector3(int i) {
    auto *v = static_cast<LuaTempValue *>(temp_tagged(*this, i, LUA_TEMP_VECTOR3, "Vector3"));
    check_floats(L, v->components(), 3, "Invalid float in get_vector3.");
    return reinterpret_cast<Vector3 *>(v->components());
}

Vector4 *LuaStack::get_vector4(int i) {
    auto *v = static_cast<LuaTempValue *>(temp_tagged(*this, i, LUA_TEMP_VECTOR4, "Vector4"));
    return reinterpret_cast<Vector4 *>(v->components());
}

Quaternion *LuaStack::get_quaternion(int i) {
    auto *v = static_cast<LuaTempValue *>(temp_tagged(*this, i, LUA_TEMP_VECTOR4, "Vector4"));
    check_floats(L, v->components(), 4, "Invalid float in get_quaternion.");
    return reinterpret_cast<Quaternion *>(v->components());
}

Matrix4x4 *LuaStack::get_matrix4x4(int i) {
    auto *v = static_cast<LuaTempValue *>(temp_tagged(*this, i, LUA_TEMP_MATRIX4X4, "Matrix4x4"));
    check_floats(L, v->components(), 16, "Invalid float in get_matrix4x4.");
    return reinterpret_cast<Matrix4x4 *>(v->components());
}

// Anything but a unit handle: the type error naming what was given.
void LuaStack::not_a_unit(lua_State *L, int i, int slot) {
    if (lua_type(L, slot) != LUA_TLIGHTUSERDATA) wrong_type(L, i, slot, "Unit");
    script_type_error(L, i, "Unit");
    __builtin_unreachable();
}

void LuaStack::deleted_unit(lua_State *L) {
    luaL_error(L, "Accessing a deleted unit.");
    __builtin_unreachable();
}

Unit *LuaStack::get_unit_or_nil(int i) {
    const int s = slot(i);
    if (lua_isnoneornil(L, s)) return nullptr;
    const void *p = lua_touserdata(L, s);
    if (lua_type(L, s) != LUA_TLIGHTUSERDATA || !LuaUnitHandle::is_handle(p))
        luaL_error(L, "Object must be unit or nil");
    return unit_reference::dereference(LuaUnitHandle{uintptr_t(p)}.reference());
}

IdString64 LuaStack::get_id64(int i) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, slot(i), &length);
    return IdString64(text, u32(length));
}

IdString32 LuaStack::get_id32(int i) {
    return IdString32(get_id64(i));
}

u32 LuaStack::get_table(int i) {
    luaL_checktype(L, slot(i), LUA_TTABLE);
    return u32(lua_objlen(L, slot(i)));
}

void *LuaStack::get_userdata(int i, const char *module) {
    return check_userdata(L, slot(i), module);
}

Actor *LuaStack::get_actor(int i) {
    return static_cast<Actor *>(live_object(*this, i, "Actor"));
}

Mover *LuaStack::get_mover(int i) {
    return static_cast<Mover *>(live_object(*this, i, "Mover"));
}

Camera *LuaStack::get_camera(int i) {
    return static_cast<Camera *>(live_object(*this, i, "Camera"));
}

namespace {

// Out of line, so that the checks every index argument takes keep no frame for the message.
[[noreturn, gnu::noinline, gnu::cold]] void index_out_of_range(lua_State *L, lua_Number n, i32 lowest,
                                                               i32 highest) {
    const bool low = !(n >= lua_Number(lowest));
    // An index of the i32 range prints as the integer it was taken for.
    char text[32];
    if (n > -2147483649.0 && n < 2147483648.0)
        snprintf(text, sizeof text, "%d", i32(n));
    else
        snprintf(text, sizeof text, "%.17g", n);
    luaL_error(L, "%s => index %s is %s than %s index value %d", "", text, low ? "less" : "greater",
               low ? "minimal" : "maximal", low ? lowest : highest);
    __builtin_unreachable();
}

} // namespace

i32 checked_index(lua_State *L, int index, i32 lowest, i32 highest) {
    const lua_Number n = luaL_checknumber(L, index);
    if (!(n >= lua_Number(lowest)) || !(n < lua_Number(highest) + 1.0))
        index_out_of_range(L, n, lowest, highest);
    return i32(n);
}

u32 checked_low_u32(lua_State *L, int index) {
    const lua_Number n = luaL_checknumber(L, index);
    return n >= -9223372036854775808.0 && n < 9223372036854775808.0 ? u32(u64(i64(n))) : 0u;
}

void *LuaStack::get_plugin_object(int i, const char *type, bool or_nil) {
    const int at = slot(i);
    if (or_nil && lua_isnoneornil(L, at)) return nullptr;
    void *p = lua_type(L, at) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, at) : nullptr;
    // The engine's own values are never a plug-in's object: handles (of units, entities and
    // engine objects) are not 4-aligned, and temporaries lie in the ring.
    const LuaEnvironment *env = environment();
    if (!p || (uintptr_t(p) & 3) != 0 || (env && env->in_temp_ring(p))) wrong_type(L, i, at, type);
    return p;
}

void *LuaStack::get_script_object(int i, const char *type) {
    return live_object(*this, i, type);
}

void LuaStack::push_index(i32 index) {
    const i32 value = index + script_index_offset;
    if (value < script_index_offset)
        luaL_error(L, "%s => index %d is less than minimal index value %d", "", value, script_index_offset);
    lua_pushinteger(L, value);
}

bool LuaStack::is_vector2(int i) {
    return is_tagged(*this, i, LUA_TEMP_VECTOR2);
}

bool LuaStack::is_vector3(int i) {
    return is_tagged(*this, i, LUA_TEMP_VECTOR3);
}

bool LuaStack::is_vector4(int i) {
    return is_tagged(*this, i, LUA_TEMP_VECTOR4);
}

bool LuaStack::is_matrix4x4(int i) {
    return is_tagged(*this, i, LUA_TEMP_MATRIX4X4);
}

void LuaStack::push_vector2(const Vector2 &v) {
    push_temp(*this, v, LUA_TEMP_VECTOR2_SIZE, LUA_TEMP_VECTOR2);
}

void LuaStack::push_vector4(const Vector4 &v) {
    push_temp(*this, v, LUA_TEMP_VECTOR4_SIZE, LUA_TEMP_VECTOR4);
}

void LuaStack::push_matrix4x4(const Matrix4x4 &m) {
    push_temp(*this, m, LUA_TEMP_MATRIX4X4_SIZE, LUA_TEMP_MATRIX4X4);
}

const char *LuaStack::type_name() {
    return value_name(L, slot(1));
}

} // namespace tarrowen
