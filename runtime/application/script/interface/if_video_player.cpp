/*
 * Controls a video player from scripts through a userdata that holds a pointer to it. The pointer
 * may outlive the player, so each binding goes through `player_at`, which searches the GUI worlds
 * of the application for an owner before the player is used. That search needs the `application`
 * pointer, which the registrar stores before it registers the functions.
 */
#include "application/script/interface/if_video_player.h"

#include "application/application/application.h"
#include "application/gui/ivf_player.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/world/gui_world.h"
#include "application/world/world.h"

#include <lua.hpp>

// The `VideoPlayer` module: playback speed, looping, restart and the frame counters of a player the
// World module made.
namespace tarrowen {

namespace script_video_player {

// While this is null, `player_at` refuses every player.
Application *application = nullptr;

IvfPlayer &player_at(lua_State *L, int i) {
    auto *player = *static_cast<IvfPlayer **>(check_script_udata(L, i, "VideoPlayer"));
    // The address is only compared with what the worlds own; nothing is read through it until a
    // match is found.
    if (application)
        for (World *world : application->worlds)
            if (world->gui_world && world->gui_world->owns(player)) return *player;
    // Raises a Lua error and does not return; the builtin tells the compiler that no return value
    // is due.
    script_type_error(L, i, "VideoPlayer");
    __builtin_unreachable();
}

int has_audio(lua_State *L) {
    lua_pushboolean(L, player_at(L, 1).has_audio());
    return 1;
}

int set_playback_speed(lua_State *L) {
    IvfPlayer &player = player_at(L, 1);
    LuaStack s = stack_of(L);
    player.set_speed(s.get_float(2));
    return 0;
}

int set_loop(lua_State *L) {
    IvfPlayer &player = player_at(L, 1);
    // A strict check: nil or a number is an error here and is not taken for a truth value.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    player.set_loop(lua_toboolean(L, 2) != 0);
    return 0;
}

int number_of_frames(lua_State *L) {
    lua_pushinteger(L, lua_Integer(i32(player_at(L, 1).frame_count())));
    return 1;
}

int current_frame(lua_State *L) {
    lua_pushinteger(L, lua_Integer(i32(player_at(L, 1).frames_played())));
    return 1;
}

int times_looped(lua_State *L) {
    lua_pushinteger(L, lua_Integer(i32(player_at(L, 1).loop_count())));
    return 1;
}

int reset(lua_State *L) {
    player_at(L, 1).restart();
    return 0;
}

const ScriptFunction video_player_functions[] = {
    {"has_audio", has_audio},
    {"set_playback_speed", set_playback_speed},
    {"set_loop", set_loop},
    {"number_of_frames", number_of_frames},
    {"current_frame", current_frame},
    {"times_looped", times_looped},
    {"reset", reset},
};

} // namespace script_video_player

void load_video_player_api(LuaEnvironment &env, Application *application, Allocator &) {
    // Comes first so that the functions can find their players once scripts call them.
    script_video_player::application = application;
    register_functions(env, "VideoPlayer", script_video_player::video_player_functions);
}

} // namespace tarrowen
