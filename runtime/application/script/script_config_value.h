#pragma once

#include "application/script/lua_stack.h"

namespace tarrowen {

struct ConfigValue;
struct ConstConfigItem;

// Settings values and Lua values: scripts hand tables to the settings and to engine services, and
// the settings reach scripts as tables.
namespace script_interface {

// Converts the Lua value at `index` of the window into `value`. Whole numbers in the i32 range
// become integers and other numbers floats; a table whose first key is a string becomes an object
// and any other table an array (indices from 1); Vector2, Vector3 and Vector4 temporaries become
// objects of float members "x", "y", "z", "w". A value that already is an object or an array keeps
// the members or elements the table does not name. Other values raise "Bad script type.".
void lua_to_config_value(LuaStack &stack, int index, ConfigValue &value);

// Pushes the Lua form of the value: arrays and objects as new tables. A value of a kind that has
// none pushes nothing (and is left out of its table).
void push_config_value(lua_State *L, const ConfigValue &value);

// The same for an item of a compiled settings block; integers pass through f32 on the way.
void push_const_config_item(const ConstConfigItem &item, lua_State *L);

} // namespace script_interface
} // namespace tarrowen
