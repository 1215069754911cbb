#pragma once

struct lua_State;

namespace tarrowen {

class GameSession;

// A "GameSession" handle: a full userdata holding the session and the serial it was made under.
// `Network.create_game_session` starts a new serial, so a handle of a destroyed session never
// reaches a later session made at the same address.

// A new handle of the network object's current session.
void push_game_session(lua_State *L, GameSession *session);
// Starts a new serial; handles made before it read as null.
void new_game_session_serial();
// The session of the handle at `index` (the standard argument error for another value); null
// when the session is no longer the network object's current one.
GameSession *game_session_of_handle(lua_State *L, int index);

} // namespace tarrowen
