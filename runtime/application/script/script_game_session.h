#pragma once

#include "application/network/transport.h"

struct lua_State;

namespace tarrowen {

struct NetworkConfig;
struct NetworkTypeDef;

// Game-object field values between Lua and the unpacked records of a game session. Values are
// stored as they are; the session packs them by their types when it sends them.
namespace script_game_session {

// The index of the object type with that name id (types are sorted by it); -1 when none.
i32 find_object_type(const NetworkConfig &config, u32 name_id);
// The same for the name at argument `argument`; "Unknown game object %s" when none.
u32 check_object_type(lua_State *L, int argument, const NetworkConfig &config);

// The Lua value at stack `index` into `slot`, which holds one value of `type`. Values of the
// wrong kind and ARRAY tables longer than `max_size` raise Lua errors.
void set_parameter(lua_State *L, int index, const NetworkConfig &config, const NetworkTypeDef &type,
                   u8 *slot);
// The same for the binding's argument `argument`.
void game_object_data(lua_State *L, int argument, const NetworkConfig &config, const NetworkTypeDef &type,
                      u8 *slot);
// Pushes the value in `slot` (a new table for an ARRAY).
void push_parameter(lua_State *L, const NetworkConfig &config, const NetworkTypeDef &type, const u8 *slot);

} // namespace script_game_session

namespace callback {

// Where the session's object events go: the callback object by its registry reference.
struct GameObjectDispatch {
    lua_State *L;
    int reference;
};

// An ObjectEventHandler function; `context` is a GameObjectDispatch. Script errors are reported
// and a missing method is logged: neither raises inside the network update.
void game_object_callback(void *context, u32 object_id, u32 status, PeerId peer);

} // namespace callback

} // namespace tarrowen
