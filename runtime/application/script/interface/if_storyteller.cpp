/*
 * Exposes a level's stories to Lua: a story is started by name, and from then on scripts address
 * it by the id that starting it returned. Argument 1 is the Storyteller userdata throughout, and
 * argument 2 is the story id for all functions but the one that starts a story. Asking for a time
 * or a length raises an error when the story is not playing, while the setters and the stop call
 * hand the id on without that check.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/story/story_data.h"
#include "application/story/storyteller.h"

#include <lua.hpp>

// The `Storyteller` module: scripts play their levels' stories and steer each playing one by its id.
namespace tarrowen {

namespace storyteller_module {

Storyteller &teller(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<Storyteller *>(s.get_userdata(1, "Storyteller"));
}

u32 story_id(lua_State *L) {
    // The cast wraps modulo 2^32: an id of -1 from a script becomes 4294967295 instead of raising
    // an error.
    return u32(luaL_checkinteger(L, 2));
}

int play_level_story(lua_State *L) {
    Storyteller &t = teller(L);
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 2);
    const IdString32 name(luaL_checkstring(L, 3));
    // A stories value of 0 takes the same not-found path as an unknown name, so find is not called
    // without a table.
    const u32 table = level_resource::header(level.block).stories;
    const u32 index = table ? story_data::find(level.block, table, name.id()) : story_data::NO_STORY;
    if (index == story_data::NO_STORY) return luaL_error(L, "Story not found in level.");
    // Checked before playing, so a story that fails is_readable does not reach play_story.
    if (!story_data::is_readable(story_data::story(level.block, table, index)))
        return luaL_error(L, "Bad version number in story resource.");
    lua_pushinteger(L, level.play_story(index, &t));
    return 1;
}

// The id of a playing story, else the error of a story that is not playing.
u32 playing_id(lua_State *L, Storyteller &t) {
    const u32 id = story_id(L);
    // luaL_error does not return, so callers go on with the id of a playing story.
    if (!t.is_playing(id)) luaL_error(L, "Cannot get time of non-playing story");
    return id;
}

int time(lua_State *L) {
    Storyteller &t = teller(L);
    lua_pushnumber(L, t.time(playing_id(L, t)));
    return 1;
}

int set_time(lua_State *L) {
    Storyteller &t = teller(L);
    const u32 id = story_id(L);
    t.set_time(id, stack_of(L).get_float(3));
    return 0;
}

int set_speed(lua_State *L) {
    Storyteller &t = teller(L);
    const u32 id = story_id(L);
    t.set_speed(id, stack_of(L).get_float(3));
    return 0;
}

int stop(lua_State *L) {
    Storyteller &t = teller(L);
    t.stop(story_id(L));
    return 0;
}

int is_playing(lua_State *L) {
    Storyteller &t = teller(L);
    lua_pushboolean(L, t.is_playing(story_id(L)));
    return 1;
}

int set_loop_mode(lua_State *L) {
    Storyteller &t = teller(L);
    const u32 id = story_id(L);
    t.set_loop_mode(id, u32(luaL_checkinteger(L, 3)));
    return 0;
}

int set_loop_range(lua_State *L) {
    Storyteller &t = teller(L);
    const u32 id = story_id(L);
    LuaStack s = stack_of(L);
    // The end is read before the start, so a bad argument 4 is met before a bad argument 3; the
    // call below still passes start first.
    const float end = s.get_float(4);
    const float start = s.get_float(3);
    t.set_loop_range(id, start, end);
    return 0;
}

int length(lua_State *L) {
    Storyteller &t = teller(L);
    lua_pushnumber(L, t.length(playing_id(L, t)));
    return 1;
}

const ScriptFunction functions[] = {
    {"play_level_story", play_level_story},
    {"time", time},
    {"set_time", set_time},
    {"set_speed", set_speed},
    {"stop", stop},
    {"is_playing", is_playing},
};
const ScriptConstant loop_modes[] = {
    {"NONE", STORY_NONE}, {"LOOP", STORY_LOOP}, {"PING_PONG", STORY_PING_PONG}};
const ScriptFunction loop_functions[] = {
    {"set_loop_mode", set_loop_mode},
    {"set_loop_range", set_loop_range},
    {"length", length},
};

} // namespace storyteller_module

void load_storyteller_api(LuaEnvironment &env, Application *, Allocator &) {
    using namespace storyteller_module;
    register_functions(env, "Storyteller", functions);
    register_constants(env, "Storyteller", loop_modes);
    register_functions(env, "Storyteller", loop_functions);
}

} // namespace tarrowen
