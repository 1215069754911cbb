/*
 * Turns the Lua value at argument 1 into a string and returns it as the single result.
 * engine_tostring settles plain Lua types by lua_type and goes by LuaStack's type name for the
 * rest. The push_ helpers each leave their string on top and return 1, so their result can be
 * returned directly to Lua. Names and generations of engine objects come through the function
 * pointers in script_text_sources, which start out null and are checked before each use.
 */
#include "application/script/script_tostring.h"

#include "application/script/lua_environment.h"
#include "application/unit/unit_reference.h"
#include "foundation/collection/string_stream.h"
#include "foundation/utility/id_string.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

ScriptTextSources script_text_sources = {};

namespace {

int push_text(lua_State *L, StringStream &text) {
    // Lua copies the bytes, so the caller's stream may be destroyed afterwards.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int push_components(lua_State *L, const char *kind, const float *v, u32 n) {
    StringStream text(*LuaEnvironment::from_state(L)->allocator);
    text << kind << '(';
    for (u32 i = 0; i < n; ++i) {
        if (i > 0) text << ", ";
        text << v[i];
    }
    text << ')';
    return push_text(L, text);
}

int push_matrix(lua_State *L, const char *kind, const float *m) {
    StringStream text(*LuaEnvironment::from_state(L)->allocator);
    text << kind << "(\n";
    for (u32 row = 0; row < 4; ++row) {
        // The separator before a row also ends the previous one, so the last row has no trailing
        // comma.
        text << (row > 0 ? ",\n    " : "    ");
        for (u32 column = 0; column < 4; ++column) {
            if (column > 0) text << ", ";
            text << m[row * 4 + column];
        }
    }
    text << "\n)";
    return push_text(L, text);
}

// A full userdata named `kind` whose block holds the components.
const float *box(lua_State *L, const char *name, const char *kind, size_t size) {
    // A matching name is not enough: the value must be a full userdata with a block of at least
    // `size` bytes, or the floats would be read past its end. Null lets the caller go on to its
    // next case.
    if (strcmp(name, kind) != 0 || lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) < size) return nullptr;
    return static_cast<const float *>(lua_touserdata(L, 1));
}

int push_unit(lua_State *L) {
    const Unit *unit =
        unit_reference::dereference(LuaUnitHandle{uintptr_t(lua_touserdata(L, 1))}.reference());
    // Set only when unit_resource_name returns true, and read only in that branch.
    u64 name;
    if (!unit)
        lua_pushliteral(L, "[Unit (deleted)]");
    else if (script_text_sources.unit_resource_name && script_text_sources.unit_resource_name(unit, &name))
        lua_pushfstring(L, "[Unit '%s']", IdString64(name).to_string());
    else
        lua_pushliteral(L, "[World unit]");
    return 1;
}

int push_entity(lua_State *L) {
    const u32 handle = u32(uintptr_t(lua_touserdata(L, 1)));
    // The low two bits are dropped, the next 22 are the index and the top eight the generation.
    // Handle 0x0500001A gives index 6 and generation 5, printed as "[Entity 6:5]" when it has no
    // debug name and is not marked deleted.
    const u32 index = (handle >> 2) & 0x3FFFFF;
    const u32 generation = handle >> 24;
    StringStream text(*LuaEnvironment::from_state(L)->allocator);
    text << "[Entity ";
    const char *name =
        script_text_sources.entity_debug_name ? script_text_sources.entity_debug_name(handle) : nullptr;
    if (name) text << '"' << name << "\" ";
    text << index << ':' << generation;
    if (script_text_sources.entity_generation && script_text_sources.entity_generation(index) != generation)
        text << " (deleted)";
    text << ']';
    return push_text(L, text);
}

int push_actor(lua_State *L) {
    const Actor *actor = LuaStack{L, 0, 0}.get_actor(1);
    const u32 name = script_text_sources.actor_name ? script_text_sources.actor_name(actor) : 0;
    lua_pushfstring(L, "[Actor '%s']", IdString32(name).to_string());
    return 1;
}

int push_table(lua_State *L) {
    // Pushes nothing when the field is missing; a field that is not a function is popped again
    // below, and the table gets the default text.
    if (luaL_getmetafield(L, 1, "__tostring")) {
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            const LuaStack r = LuaEnvironment::from_state(L)->call(L, LuaEnvironment::IGNORE_ERROR, 1, 1);
            if (r.failed) {
                // The message handler wraps the error in a table with the message as `error`.
                int error = int(r.base) + 1;
                if (lua_istable(L, error)) {
                    lua_getfield(L, error, "error");
                    error = lua_gettop(L);
                }
                // lua_tostring gives null for an error that is neither a string nor a number,
                // hence the "?" fallback.
                const char *message = lua_tostring(L, error);
                lua_pushfstring(L, "Lua __tostring meta method error: %s", message ? message : "?");
            } else if (lua_type(L, -1) != LUA_TSTRING) {
                lua_pushliteral(L, "Lua __tostring meta method did not return a string");
            }
            return 1;
        }
        lua_pop(L, 1);
    }
    // The address tells different tables apart; the contents are not printed.
    lua_pushfstring(L, "%s: %p", lua_typename(L, LUA_TTABLE), lua_topointer(L, 1));
    return 1;
}

} // namespace

int engine_tostring(lua_State *L) {
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER: {
        char text[32];
        // 17 significant digits let any double be read back exactly, at the cost of longer text:
        // 0.1 becomes 0.10000000000000001.
        snprintf(text, sizeof text, "%.17g", lua_tonumber(L, 1));
        lua_pushstring(L, text);
        return 1;
    }
    case LUA_TSTRING:
        // The same string value is returned, so embedded zeros survive.
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TBOOLEAN:
        lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
        return 1;
    case LUA_TNIL:
        lua_pushliteral(L, "nil");
        return 1;
    case LUA_TTABLE:
        return push_table(L);
    case LUA_TFUNCTION:
        lua_pushliteral(L, "[function]");
        return 1;
    default:
        break;
    }

    // With base 0 the window's index 1 is the function's argument 1.
    LuaStack stack{L, 0, 0};
    const char *name = stack.type_name();
    if (!name) {
        lua_pushliteral(L, "[unknown]");
        return 1;
    }
    // The components are read as consecutive floats starting at x, so the vector types must keep
    // their fields adjacent and in order.
    if (strcmp(name, "Vector3") == 0) return push_components(L, "Vector3", &stack.get_vector3(1)->x, 3);
    if (strcmp(name, "Vector4") == 0) return push_components(L, "Vector4", &stack.get_quaternion(1)->x, 4);
    if (strcmp(name, "Matrix4x4") == 0) return push_matrix(L, "Matrix4x4", &stack.get_matrix4x4(1)->m[0][0]);
    // A box whose block fails the check matches none of the later names either and ends up as
    // "[Vector3Box]" below.
    if (const float *v = box(L, name, "Vector3Box", sizeof(Vector3)))
        return push_components(L, "Vector3Box", v, 3);
    if (const float *q = box(L, name, "QuaternionBox", sizeof(Quaternion)))
        return push_components(L, "QuaternionBox", q, 4);
    if (const float *m = box(L, name, "Matrix4x4Box", sizeof(Matrix4x4)))
        return push_matrix(L, "Matrix4x4Box", m);
    if (strcmp(name, "Unit") == 0) return push_unit(L);
    if (strcmp(name, "Entity") == 0) return push_entity(L);
    if (strcmp(name, "Actor") == 0) return push_actor(L);
    // A null pointer is what marks an object of any remaining type as deleted in the text.
    if (lua_touserdata(L, 1))
        lua_pushfstring(L, "[%s]", name);
    else
        lua_pushfstring(L, "[%s (deleted)]", name);
    return 1;
}

} // namespace tarrowen
