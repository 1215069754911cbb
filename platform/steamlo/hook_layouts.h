#pragma once
// The testing hooks' requests and replies (fields.h): the harness (hooks.cpp) writes them and the
// core (core_hooks.cpp) reads them. Every hook but HOOK_ADD_USER names the user it steers first.
#include "steamlo/fields.h"
#include "steamlo/friend_layouts.h"
#include "steamlo/ops.h"
#include "steamlo/steam_server_details.h"

namespace steamlo {

struct AddUserHook {
    static constexpr u16 op = HOOK_ADD_USER;
    u32 type = 0;
    u32 account = 0; // 0: the next free account number
    Text<NAME_LIMIT> persona;
    u32 app_id = 0;
    Text<LANGUAGE_LIMIT> language;
    Text<PATH_LIMIT> data_folder;
    template <typename F> void fields(F &&f) {
        f(type), f(account), f(persona), f(app_id), f(language), f(data_folder);
    }
};

// The new user's id, or a new clan's.
using IdReply = ValueReply<u64>;

struct SetServerHook {
    static constexpr u16 op = HOOK_SET_SERVER;
    u64 user = 0;
    u32 ip = 0;
    u16 connection_port = 0, query_port = 0;
    i32 ping = 0;
    u32 app_id = 0;
    i32 players = 0, max_players = 0, bots = 0, server_version = 0;
    u8 password = 0, secure = 0;
    Text<sizeof(SteamServerDetails::map)> map;
    Text<sizeof(SteamServerDetails::game_description)> game_description;
    Text<sizeof(SteamServerDetails::server_name)> server_name;
    Text<sizeof(SteamServerDetails::tags)> tags;
    template <typename F> void fields(F &&f) {
        f(user), f(ip), f(connection_port), f(query_port), f(ping), f(app_id), f(players), f(max_players),
            f(bots), f(server_version), f(password), f(secure), f(map), f(game_description), f(server_name),
            f(tags);
    }
};

struct AddServerRuleHook {
    static constexpr u16 op = HOOK_ADD_SERVER_RULE;
    u64 user = 0;
    Text<RULE_TEXT_LIMIT> key, value;
    template <typename F> void fields(F &&f) { f(user), f(key), f(value); }
};

struct AddServerPlayerHook {
    static constexpr u16 op = HOOK_ADD_SERVER_PLAYER;
    u64 user = 0;
    Text<NAME_LIMIT> name;
    i32 score = 0;
    float seconds = 0;
    template <typename F> void fields(F &&f) { f(user), f(name), f(score), f(seconds); }
};

// Hooks that name only their user.
template <u16 OP> struct UserHook {
    static constexpr u16 op = OP;
    u64 user = 0;
    template <typename F> void fields(F &&f) { f(user); }
};
using FailNextTicketHook = UserHook<HOOK_FAIL_NEXT_TICKET>;
using FailNextBoardCallHook = UserHook<HOOK_FAIL_NEXT_BOARD_CALL>;
using RemoveUserHook = UserHook<HOOK_REMOVE_USER>;

// Hooks that switch something of their user on or off.
template <u16 OP> struct FlagHook {
    static constexpr u16 op = OP;
    u64 user = 0;
    u8 on = 0;
    template <typename F> void fields(F &&f) { f(user), f(on); }
};
using HoldTicketAnswersHook = FlagHook<HOOK_HOLD_TICKET_ANSWERS>;
using PostOverlayHook = FlagHook<HOOK_POST_OVERLAY>;
using SetLoggedOnHook = FlagHook<HOOK_SET_LOGGED_ON>;

// Hooks that give their user's next call a result code.
template <u16 OP> struct ResultHook {
    static constexpr u16 op = OP;
    u64 user = 0;
    i32 result = 0;
    template <typename F> void fields(F &&f) { f(user), f(result); }
};
using FailNextLobbyHook = ResultHook<HOOK_FAIL_NEXT_LOBBY>;
using FailNextStoreHook = ResultHook<HOOK_FAIL_NEXT_STORE>;

struct ReleaseTicketAnswerHook {
    static constexpr u16 op = HOOK_RELEASE_TICKET_ANSWER;
    u64 user = 0;
    u32 ticket = 0;
    i32 result = 0;
    template <typename F> void fields(F &&f) { f(user), f(ticket), f(result); }
};

// Whether the ticket's answer was held.
using FoundReply = ValueReply<u8>;

struct NextTicketSizeHook {
    static constexpr u16 op = HOOK_NEXT_TICKET_SIZE;
    u64 user = 0;
    u32 size = 0; // at most MAX_TICKET
    template <typename F> void fields(F &&f) { f(user), f(size); }
};

struct EncryptedTicketResultHook {
    static constexpr u16 op = HOOK_ENCRYPTED_TICKET_RESULT;
    u64 user = 0;
    i32 result = 0;
    u8 io_failure = 0;
    template <typename F> void fields(F &&f) { f(user), f(result), f(io_failure); }
};

struct P2PSessionErrorHook {
    static constexpr u16 op = HOOK_P2P_SESSION_ERROR;
    u64 user = 0;
    u64 remote = 0;
    u8 error = 0;
    template <typename F> void fields(F &&f) { f(user), f(remote), f(error); }
};

struct PostWarningHook {
    static constexpr u16 op = HOOK_POST_WARNING;
    u64 user = 0;
    i32 severity = 0;
    Text<WARNING_LIMIT> text;
    template <typename F> void fields(F &&f) { f(user), f(severity), f(text); }
};

struct CallCountHook {
    static constexpr u16 op = HOOK_CALL_COUNT;
    u64 user = 0;
    u16 counted = 0; // an op below HOOK_END
    template <typename F> void fields(F &&f) { f(user), f(counted); }
};

using CountReply = ValueReply<u32>;

struct RecordedHook {
    static constexpr u16 op = HOOK_RECORDED;
    u64 user = 0;
    u32 index = 0;
    template <typename F> void fields(F &&f) { f(user), f(index); }
};

struct RecordedReply {
    u32 total = 0; // lines in the journal
    u8 has = 0;    // line `index` exists
    Text<RECORD_LINE_LIMIT> line;
    template <typename F> void fields(F &&f) { f(total), f(has), f(line); }
};

struct SetGamePlayedHook {
    static constexpr u16 op = HOOK_SET_GAME_PLAYED;
    u64 user = 0;
    GamePlayed game;
    template <typename F> void fields(F &&f) { f(user), f(game); }
};

// 337 to the user.
struct PostJoinRequestHook {
    static constexpr u16 op = HOOK_POST_JOIN_REQUEST;
    u64 user = 0;
    u64 friend_id = 0;
    Text<CONNECT_LIMIT> connect;
    template <typename F> void fields(F &&f) { f(user), f(friend_id), f(connect); }
};

// 333 to the user.
struct PostLobbyJoinHook {
    static constexpr u16 op = HOOK_POST_LOBBY_JOIN;
    u64 user = 0;
    u64 lobby = 0;
    u64 friend_id = 0;
    template <typename F> void fields(F &&f) { f(user), f(lobby), f(friend_id); }
};

struct SetFriendHook {
    static constexpr u16 op = HOOK_SET_FRIEND;
    u64 user = 0;
    u64 friend_id = 0;
    u32 relationship = 0, flags = 0;
    template <typename F> void fields(F &&f) { f(user), f(friend_id), f(relationship), f(flags); }
};

struct SetPersonaStateHook {
    static constexpr u16 op = HOOK_SET_PERSONA_STATE;
    u64 user = 0;
    u32 state = 0;
    template <typename F> void fields(F &&f) { f(user), f(state); }
};

struct AddClanHook {
    static constexpr u16 op = HOOK_ADD_CLAN;
    u64 user = 0;
    Text<NAME_LIMIT> name;
    Text<CLAN_TAG_LIMIT> tag;
    template <typename F> void fields(F &&f) { f(user), f(name), f(tag); }
};

struct SetClientHook {
    static constexpr u16 op = HOOK_SET_CLIENT;
    u64 user = 0;
    Text<COUNTRY_LIMIT> country;
    u8 overlay_enabled = 0;
    template <typename F> void fields(F &&f) { f(user), f(country), f(overlay_enabled); }
};

struct RemoteFaultsHook {
    static constexpr u16 op = HOOK_REMOTE_FAULTS;
    u64 user = 0;
    u8 cloud_enabled = 0;
    u32 failing_writes = 0, empty_reads = 0, short_reads = 0;
    template <typename F> void fields(F &&f) {
        f(user), f(cloud_enabled), f(failing_writes), f(empty_reads), f(short_reads);
    }
};

} // namespace steamlo
