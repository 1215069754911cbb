#pragma once

struct lua_State;

namespace tarrowen {

class Application;
class IvfPlayer;

namespace script_video_player {

// The player of the "VideoPlayer" userdata at `i`, which some world of the application must still
// hold: one destroyed since is refused unread, with the type error.
IvfPlayer &player_at(lua_State *L, int i);

// Set by the registrar.
extern Application *application;

} // namespace script_video_player
} // namespace tarrowen
