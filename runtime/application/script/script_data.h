#pragma once

#include "application/script/lua_stack.h"
#include "foundation/utility/dynamic_data_store.h"

// The script data of engine objects: `set_data`, `get_data` and their relatives of applications,
// windows, viewports, worlds, levels and units keep script values in the object's store, addressed
// by key paths. The window's arguments 1 .. n are the path (an object binding passes base 1 to
// skip its object); a string key is its 32-bit id, a number key its integer, and the two may name
// the same entry. Main thread only.
namespace tarrowen::script_data {

enum Type : u32 {
    TYPE_BOOL = 1,      // u32 0 or 1
    TYPE_NUMBER = 2,    // f32
    TYPE_STRING = 3,    // the text with its terminator
    TYPE_VECTOR2 = 100, // f32 x 2
    TYPE_VECTOR3 = 101,
    TYPE_VECTOR4 = 102, // also quaternions
    TYPE_MATRIX4X4 = 103,
    TYPE_UNIT = 104,           // u32 unit reference
    TYPE_LIGHT_USERDATA = 105, // the pointer
    TYPE_REFERENCE = 106,      // Reference
    TYPE_TABLE = DynamicDataStore::TABLE,
};

// A table, function or full userdata kept in the registry; `state` is the main state of the
// environment that stored it.
struct Reference {
    lua_State *state;
    i32 reference;
    u32 unused;
};

// Resolves arguments 1 .. key_count: `table` receives the data offset of the table that holds the
// last key (0, the root, for no keys) and `key` the last key (0 for none). Without `create` a
// missing table on the way gives false; with it the table is made, replacing a value of another
// kind. A key that is neither string nor number raises "Data index not string or int" before
// anything is made.
bool find_key_path(DynamicData &store, LuaStack &stack, u32 key_count, u32 &table, u32 &key, bool create);

// Stores an empty table under the key (replacing what was there) and returns its data offset.
u32 create_table(DynamicData &store, u32 table, u32 key);

// The last argument is the value, the others are the path; nil removes the entry. Returns 0, the
// number of Lua results.
int set_data(DynamicData &store, LuaStack &stack);

// Pushes true when the path resolves to a value, else false. Returns 1.
int has_data(DynamicData &store, LuaStack &stack);

// Pushes the value under the path, nil when there is none. Returns 1.
int get_data(DynamicData &store, LuaStack &stack);

// Pushes the size word of the table entry the path names (always 4), or nil when a table on the
// way is missing. Returns 1.
int table_size(DynamicData &store, LuaStack &stack);

// The pointer stored as light userdata under the key at the root; null for another value or none.
void *light_userdata(DynamicData &store, u32 key);

// Releases every Lua reference the store can reach; the owner frees the store afterwards.
void release_references(DynamicData &store);

} // namespace tarrowen::script_data
