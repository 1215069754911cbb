/*
 * Wraps a session for scripts and gives the pointer back only while address and serial both still
 * match. Because `push_game_session` stamps the current serial, `new_game_session_serial` must run
 * before a new session's handle is pushed, or that handle would read as null.
 */
#include "application/script/interface/game_session_handle.h"

#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/lua_stack.h"
#include "foundation/types.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

struct GameSessionHandle {
    GameSession *session;
    u32 serial;
};

u32 current_serial = 0;

} // namespace

void push_game_session(lua_State *L, GameSession *session) {
    auto *handle = static_cast<GameSessionHandle *>(lua_newuserdata(L, sizeof(GameSessionHandle)));
    *handle = {session, current_serial};
    luaL_getmetatable(L, "GameSession");
    lua_setmetatable(L, -2);
}

void new_game_session_serial() {
    ++current_serial;
}

GameSession *game_session_of_handle(lua_State *L, int index) {
    // A value of another type raises an error here, whereas an outdated handle just yields null.
    const auto *handle = static_cast<const GameSessionHandle *>(check_script_udata(L, index, "GameSession"));
    const Network *network = script_network::network();
    // The address is only compared: the session may be gone.
    if (!network || !handle->session || network->session != handle->session ||
        handle->serial != current_serial)
        return nullptr;
    return handle->session;
}

} // namespace tarrowen
