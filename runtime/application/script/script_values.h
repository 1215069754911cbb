#pragma once

#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

// Values handed to scripts that name engine objects (lobbies, browsers, clients): each is remembered
// by the object it names, so that destroying the object makes them all read as destroyed.
namespace script_values {

// Pushes a new value of the object of metatable `type`, remembered under `key` (the address the
// object is destroyed by).
void push_value(lua_State *L, void *object, const void *key, const char *type);
// Every value handed out under `key` now reads as destroyed.
void clear_values(lua_State *L, const void *key);
// The object of a value of that type: the standard argument error for another value,
// "<type> does not exist." for a value whose object was destroyed.
void *live_object(lua_State *L, int index, const char *type);
// An element index of a list of n (the script's index offset applied): out of range raises
// "%s => index %d is greater than maximal index value %d" (or the "less than minimal" form).
u32 list_index(lua_State *L, int argument, u32 n);

} // namespace script_values

} // namespace tarrowen
