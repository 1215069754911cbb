/*
 * Converts Lua values into ConfigValue trees and pushes both those trees and compiled settings
 * items back as Lua values. On the way in, convert and convert_table call each other, one level
 * per nested table, with a count of the enclosing tables passed along to stop endless nesting. On
 * the way out, push_item and push_value recurse over their own source types and report whether
 * they pushed a value, which lets a container leave out a member that has no Lua form. The
 * containers reserve Lua stack space at each level, since the depth of the data decides how much
 * is needed.
 */
#include "application/script/script_config_value.h"

#include "application/script/script_temp_tag.h"
#include "foundation/config/config_value.h"
#include "foundation/config/const_config_item.h"

#include <lua.hpp>

namespace tarrowen::script_interface {

namespace {

// The conversion walks nested tables recursively, and a table may hold itself.
enum : u32 { MAX_TABLE_DEPTH = 100 };

void convert(LuaStack &stack, int index, ConfigValue &value, u32 tables);

void set_floats(ConfigValue &value, const float *components, u32 n) {
    static const char *const names[] = {"x", "y", "z", "w"};
    for (u32 i = 0; i < n; ++i)
        value[names[i]].set_float(components[i]);
}

// slot must be an absolute index, because the pushes below would shift a relative one. The
// outermost table arrives with a count of 0, so 100 nested tables convert and the next one raises;
// a table that holds itself ends the same way.
void convert_table(lua_State *L, int slot, ConfigValue &value, u32 tables) {
    if (tables >= MAX_TABLE_DEPTH) luaL_error(L, "Tables nested deeper than %d levels", int(MAX_TABLE_DEPTH));
    luaL_checkstack(L, 4, "converting a table");
    const int top = lua_gettop(L);
    // The first key alone decides the kind. An empty table has no first key and therefore counts
    // as an array, even when value was an object before. lua_settop drops the key and value if
    // lua_next pushed them.
    lua_pushnil(L);
    const bool object = lua_next(L, slot) && lua_type(L, -2) == LUA_TSTRING;
    lua_settop(L, top);
    if (object && value.type() != ConfigValue::OBJECT) value.make_object();
    if (!object && value.type() != ConfigValue::ARRAY) value.make_array();

    lua_pushnil(L);
    while (lua_next(L, slot)) {
        // The key is read from a copy: reading a number key as text would change the key itself
        // and break the walk.
        lua_pushvalue(L, -2);
        // The walk has pushed the key, the value and the key's copy. With 5 slots in use before,
        // they sit at 6, 7 and 8: key is 8, the element window gets base 6, and its index 1 is
        // slot 7, the value.
        const int key = lua_gettop(L);
        LuaStack element{L, u32(key - 2), 0};
        if (object) {
            // In an object, a number key such as 3 is stored under the text "3"; a key that is
            // neither string nor number raises.
            const char *name = luaL_checklstring(L, key, nullptr);
            convert(element, 1, value[name], tables + 1);
        } else {
            // Lua's index 1 goes to element 0. The range check precedes the subtraction, so k - 1
            // cannot wrap round and the result fits a u32.
            const lua_Integer k = luaL_checkinteger(L, key);
            if (k < 1 || k > 0x7FFFFFFF) luaL_error(L, "Array index %f is out of range", lua_Number(k));
            convert(element, 1, value.at(u32(k - 1)), tables + 1);
        }
        // Drops the value and the key's copy but leaves the original key on top, where lua_next
        // expects it.
        lua_settop(L, key - 2);
    }
}

void convert(LuaStack &stack, int index, ConfigValue &value, u32 tables) {
    lua_State *L = stack.L;
    int slot = stack.slot(index);
    // Makes a relative index absolute, so -1 with 5 slots in use becomes 5. Pseudo-indices such as
    // the registry stay as they are.
    if (slot < 0 && slot > LUA_REGISTRYINDEX) slot += lua_gettop(L) + 1;
    switch (lua_type(L, slot)) {
    case LUA_TBOOLEAN:
        value.set_bool(lua_toboolean(L, slot) != 0);
        return;
    case LUA_TNUMBER: {
        const lua_Number d = lua_tonumber(L, slot);
        // The range is tested before the cast, because casting a double outside the i32 range is
        // undefined. 2.0 becomes the integer 2, while 2.5, 2147483648.0 and NaN become floats.
        if (d >= -2147483648.0 && d < 2147483648.0 && lua_Number(i32(d)) == d)
            value.set_integer(i32(d));
        else
            value.set_float(stack.get_float(index));
        return;
    }
    case LUA_TSTRING:
        value.set_string(lua_tostring(L, slot));
        return;
    case LUA_TTABLE:
        convert_table(L, slot, value, tables);
        return;
    case LUA_TNIL:
        value.reset();
        return;
    case LUA_TLIGHTUSERDATA:
        if (has_temp_tag(L, slot, LUA_TEMP_VECTOR2)) {
            set_floats(value, static_cast<LuaTempValue *>(lua_touserdata(L, slot))->components(), 2);
            return;
        }
        if (has_temp_tag(L, slot, LUA_TEMP_VECTOR3)) {
            set_floats(value, &stack.get_vector3(index)->x, 3);
            return;
        }
        if (has_temp_tag(L, slot, LUA_TEMP_VECTOR4)) {
            set_floats(value, &stack.get_quaternion(index)->x, 4);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by functions, full userdata, coroutines and light userdata with none of the three
    // vector tags, matrices among them.
    luaL_error(L, "Bad script type.");
}

// True means exactly one value was pushed, false that the stack is unchanged. The containers rely
// on this to keep the stack balanced.
bool push_item(const ConstConfigItem &item, lua_State *L) {
    switch (item.type) {
    case ConstConfigItem::NIL:
        lua_pushnil(L);
        return true;
    case ConstConfigItem::BOOL:
        lua_pushboolean(L, item.value != 0);
        return true;
    case ConstConfigItem::INTEGER:
        // A float holds whole numbers exactly up to 16777216, so 16777217 reaches the script as
        // 16777216.
        lua_pushnumber(L, lua_Number(float(i32(item.value))));
        return true;
    case ConstConfigItem::FLOAT:
        lua_pushnumber(L, item.to_float());
        return true;
    case ConstConfigItem::STRING:
        lua_pushstring(L, item.c_str());
        return true;
    case ConstConfigItem::ARRAY: {
        luaL_checkstack(L, 2, "pushing settings");
        const u32 n = item.size();
        lua_createtable(L, int(n), 0);
        // A skipped element leaves its index nil; the later elements keep their own positions.
        for (u32 i = 0; i < n; ++i)
            if (push_item(item.element(i), L)) lua_rawseti(L, -2, int(i + 1));
        return true;
    }
    case ConstConfigItem::OBJECT: {
        luaL_checkstack(L, 3, "pushing settings");
        const u32 n = item.size();
        lua_createtable(L, 0, int(n));
        for (u32 i = 0; i < n; ++i) {
            // The key has to be pushed before the value, so a member that pushes nothing must have
            // its key popped again.
            lua_pushstring(L, item.member_key(i));
            if (push_item(item.member(i), L))
                lua_rawset(L, -3);
            else
                lua_pop(L, 1);
        }
        return true;
    }
    default:
        return false;
    }
}

// Follows the same return rule as push_item, but integers go to Lua without passing through float.
bool push_value(lua_State *L, const ConfigValue &value) {
    switch (value.type()) {
    case ConfigValue::NIL:
        lua_pushnil(L);
        return true;
    case ConfigValue::BOOL:
        lua_pushboolean(L, value.to_bool());
        return true;
    case ConfigValue::INTEGER:
        lua_pushinteger(L, value.to_integer());
        return true;
    case ConfigValue::FLOAT:
        lua_pushnumber(L, value.to_float());
        return true;
    case ConfigValue::STRING:
        // The explicit length keeps zero bytes inside the string, which a push by terminator would
        // cut off.
        lua_pushlstring(L, value.c_str(), value._payload.string->length());
        return true;
    case ConfigValue::ARRAY: {
        luaL_checkstack(L, 2, "pushing settings");
        const u32 n = value.size();
        lua_createtable(L, int(n), 0);
        for (u32 i = 0; i < n; ++i)
            if (push_value(L, value.element(i))) lua_rawseti(L, -2, int(i + 1));
        return true;
    }
    case ConfigValue::OBJECT:
        luaL_checkstack(L, 3, "pushing settings");
        lua_newtable(L);
        for (ConfigValue::Iterator it = value.begin(); it != value.end(); ++it) {
            lua_pushlstring(L, it.key().c_str(), it.key().length());
            if (push_value(L, it.value()))
                lua_rawset(L, -3);
            else
                lua_pop(L, 1);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

void lua_to_config_value(LuaStack &stack, int index, ConfigValue &value) {
    convert(stack, index, value, 0);
}

void push_config_value(lua_State *L, const ConfigValue &value) {
    push_value(L, value);
}

void push_const_config_item(const ConstConfigItem &item, lua_State *L) {
    push_item(item, L);
}

} // namespace tarrowen::script_interface
