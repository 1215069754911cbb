#pragma once

#include "application/script/lua_stack.h"

namespace tarrowen {

class LuaEnvironment;

namespace script_interface {

// The kinds of value exchanged with Lua by code, such as Flow's script nodes.
enum ScriptType : u32 {
    SCRIPT_TYPE_NIL = 0,
    SCRIPT_TYPE_UNIT = 1,         // u32 unit reference
    SCRIPT_TYPE_ACTOR = 2,        // pointer
    SCRIPT_TYPE_MOVER = 3,        // pointer
    SCRIPT_TYPE_VECTOR3 = 4,      // 3 f32
    SCRIPT_TYPE_FLOAT = 5,        // f32
    SCRIPT_TYPE_BOOL = 6,         // u32, 0 or 1
    SCRIPT_TYPE_STRING = 7,       // zero-terminated text; read into STRING_VALUE_SIZE bytes
    SCRIPT_TYPE_ID_STRING = 8,    // u64 IdString64
    SCRIPT_TYPE_VECTOR4 = 9,      // 4 f32, also quaternions
    SCRIPT_TYPE_INTEGER = 10,     // i32
    SCRIPT_TYPE_CAMERA = 11,      // pointer
    SCRIPT_TYPE_RAW_POINTER = 15, // pointer, pushed only
};

enum : u32 { STRING_VALUE_SIZE = 128 };

// Pushes the engine value at `value` as its type says.
void push_c_variable_to_lua(LuaStack &stack, u32 type, const void *value);
// Reads the value at index `i` into `destination` as its type says. A text longer than
// STRING_VALUE_SIZE - 1 bytes is cut at a UTF-8 character boundary.
void copy_lua_variable_to_c(LuaStack &stack, int i, u32 type, void *destination);

// Pushes the global function `function`, or the field `function` of the global table `table` when
// `table` is not empty; the window's base is the top before. Not found: nothing is pushed and the
// miss is logged.
LuaStack push_global_function(LuaEnvironment &env, const char *table, const char *function);
// Calls that function with the values, without results; failures reach the error callback.
void call_global_function(LuaEnvironment &env, const char *table, const char *function, u32 argument_count,
                          const u32 *types, const void *const *values);

// An argument record of a Flow callback: a tag and what it points to.
struct CallbackArgument {
    u32 tag;
    const void *value;
};
enum : u32 { CALLBACK_UNIT_TAG = 0x94B65FC5 }; // value is a Unit

// Calls the method `name` of the table at the registry reference with the table and, for a unit
// record, the unit's handle; without results. A missing method is logged on "Lua".
void call_callback(LuaEnvironment &env, i32 table_reference, const char *name,
                   const CallbackArgument &argument);

} // namespace script_interface
} // namespace tarrowen
