#include "application/network/game_session.h"
#include "application/script/interface/game_session_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/script_network.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

using script_network::get_peer_id;
using script_network::push_peer_id;

GameSession &session_of(lua_State *L) {
    GameSession *session = game_session_of_handle(L, 1);
    if (!session) luaL_error(L, "GameSession does not exist.");
    return *session;
}

int make_game_session_host(lua_State *L) {
    session_of(L).make_game_session_host();
    return 0;
}

int shutdown_game_session_host(lua_State *L) {
    session_of(L).shutdown_game_session_host();
    return 0;
}

int host_error(lua_State *L) {
    lua_pushboolean(L, session_of(L).host_error());
    return 1;
}

int migrate_game_session_host(lua_State *L) {
    session_of(L).migrate_game_session_host();
    return 0;
}

int disconnect_from_host(lua_State *L) {
    session_of(L).disconnect_from_host();
    return 0;
}

int add_peer(lua_State *L) {
    GameSession &session = session_of(L);
    session.add_peer(get_peer_id(L, 2));
    return 0;
}

// The object events this causes reach the callback object once game objects replicate.
int remove_peer(lua_State *L) {
    GameSession &session = session_of(L);
    session.remove_peer(get_peer_id(L, 2), ObjectEventHandler{nullptr, nullptr});
    return 0;
}

int leave(lua_State *L) {
    session_of(L).leave();
    return 0;
}

enum PeerFilter { ALL_PEERS, OTHER_PEERS, SYNCHRONIZING_PEERS, SYNCHRONIZED_PEERS };

// The session's peers that pass the filter, in session order.
template <PeerFilter filter> int peer_list(lua_State *L) {
    const GameSession &session = session_of(L);
    TempAllocator2048 scratch;
    Array<PeerId> peers(scratch);
    for (u32 i = 0; i < session.num_peers(); ++i) {
        const PeerId p = session.peer(i);
        if (filter != ALL_PEERS && p == session.own_peer_id()) continue;
        if (filter == SYNCHRONIZING_PEERS && !session.is_synchronizing(p)) continue;
        if (filter == SYNCHRONIZED_PEERS && session.is_synchronizing(p)) continue;
        peers.push_back(p);
    }
    script_network::push_peer_list(L, peers.begin(), peers.size());
    return 1;
}

// With a peer: whether it is one of the session's; without: whether this peer is, under a host.
int in_session(lua_State *L) {
    const GameSession &session = session_of(L);
    lua_pushboolean(L, lua_gettop(L) >= 2 ? session.in_session(get_peer_id(L, 2)) : session.in_session());
    return 1;
}

int game_session_host(lua_State *L) {
    push_peer_id(L, session_of(L).game_session_host());
    return 1;
}

// The first peer of a question the session answers with a list.
template <auto list> int first_peer(lua_State *L) {
    GameSession &session = session_of(L);
    PeerId peers[GameSession::MAX_PEER_INDICES];
    if ((session.*list)(peers, GameSession::MAX_PEER_INDICES) == 0) return 0;
    push_peer_id(L, peers[0]);
    return 1;
}

} // namespace

void load_game_session_api(LuaEnvironment &env, Application *, Allocator &) {
    script_network::install_rpc_table(env);
    static const ScriptFunction functions[] = {
        {"make_game_session_host", make_game_session_host},
        {"shutdown_game_session_host", shutdown_game_session_host},
        {"host_error", host_error},
        {"migrate_game_session_host", migrate_game_session_host},
        {"disconnect_from_host", disconnect_from_host},
        {"add_peer", add_peer},
        {"remove_peer", remove_peer},
        {"leave", leave},
        {"peers", peer_list<ALL_PEERS>},
        {"other_peers", peer_list<OTHER_PEERS>},
        {"synchronizing_peers", peer_list<SYNCHRONIZING_PEERS>},
        {"synchronized_peers", peer_list<SYNCHRONIZED_PEERS>},
        {"in_session", in_session},
        {"game_session_host", game_session_host},
        {"broken_connection", first_peer<&GameSession::broken_connection>},
        {"wants_to_leave", first_peer<&GameSession::wants_to_leave>},
    };
    register_functions(env, "GameSession", functions);
}

} // namespace tarrowen
