#pragma once
// The friends, overlay and utility ops' requests and replies (fields.h): ISteamFriends and
// ISteamUtils (friends_interfaces.cpp) write them and the core (core.cpp, core_friend_games.cpp,
// core_friend_lists.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

using PersonaNameRequest = SteamIdRequest<OP_PERSONA_NAME>; // -> PersonaNameReply ("" for an unknown id)
using PersonaNameReply = ValueReply<Text<NAME_LIMIT>>;
using SetPlayedWithRequest = SteamIdRequest<OP_SET_PLAYED_WITH>; // -> nothing (recorded)

struct RequestUserInfoRequest { // -> ValueReply<u8> asked (recorded)
    static constexpr u16 op = OP_REQUEST_USER_INFO;
    u64 id = 0;
    u8 name_only = 0;
    template <typename F> void fields(F &&f) { f(id), f(name_only); }
};

struct OverlayRequest { // -> nothing (recorded)
    static constexpr u16 op = OP_OVERLAY;
    u32 kind = 0;                  // OverlayKind
    Text<OVERLAY_TEXT_LIMIT> text; // the dialog or the page
    u32 app = 0, flag = 0;         // the store's
    template <typename F> void fields(F &&f) { f(kind), f(text), f(app), f(flag); }
};

struct NotificationPositionRequest { // -> nothing (recorded)
    static constexpr u16 op = OP_SET_NOTIFICATION_POSITION;
    i32 position = 0;
    template <typename F> void fields(F &&f) { f(position); }
};

// What a user plays (HOOK_SET_GAME_PLAYED sets it).
struct GamePlayed {
    u64 game_id = 0; // 0: plays nothing
    u32 ip = 0;
    u16 game_port = 0, query_port = 0;
    u64 lobby = 0;
    template <typename F> void fields(F &&f) { f(game_id), f(ip), f(game_port), f(query_port), f(lobby); }
};

using FriendGamePlayedRequest = SteamIdRequest<OP_FRIEND_GAME_PLAYED>; // -> FriendGameReply
struct FriendGameReply {
    u8 playing = 0;
    GamePlayed game;
    template <typename F> void fields(F &&f) { f(playing), f(game); }
};

struct InviteUserRequest { // -> ValueReply<u8> sent (recorded)
    static constexpr u16 op = OP_INVITE_USER;
    u64 id = 0;
    Text<OVERLAY_TEXT_LIMIT> connect;
    template <typename F> void fields(F &&f) { f(id), f(connect); }
};

// Without a value, or with "", the key is removed.
struct SetRichPresenceRequest { // -> ValueReply<u8> set
    static constexpr u16 op = OP_SET_RICH_PRESENCE;
    Text<PRESENCE_KEY_LIMIT> key;
    u8 has_value = 0;
    Text<PRESENCE_VALUE_LIMIT> value;
    template <typename F> void fields(F &&f) { f(key), f(has_value), f(value); }
};

struct GetRichPresenceRequest { // -> RichPresenceReply
    static constexpr u16 op = OP_GET_RICH_PRESENCE;
    u64 id = 0;
    Text<PRESENCE_KEY_LIMIT> key;
    template <typename F> void fields(F &&f) { f(id), f(key); }
};
using RichPresenceReply = ValueReply<Text<PRESENCE_VALUE_LIMIT>>;

// Friends whose flags share a bit with `flags`: their count, or the one at the index.
struct FriendCountRequest { // -> ValueReply<i32> count
    static constexpr u16 op = OP_FRIEND_COUNT;
    u32 flags = 0;
    template <typename F> void fields(F &&f) { f(flags); }
};
struct FriendByIndexRequest { // -> ValueReply<u64> friend (0: none)
    static constexpr u16 op = OP_FRIEND_BY_INDEX;
    i32 index = 0;
    u32 flags = 0;
    template <typename F> void fields(F &&f) { f(index), f(flags); }
};

using FriendRelationshipRequest = SteamIdRequest<OP_FRIEND_RELATIONSHIP>; // -> ValueReply<u32>
using PersonaStateRequest = SteamIdRequest<OP_PERSONA_STATE>;             // -> ValueReply<u32>

struct HasFriendRequest { // -> ValueReply<u8>
    static constexpr u16 op = OP_HAS_FRIEND;
    u64 id = 0;
    u32 flags = 0;
    template <typename F> void fields(F &&f) { f(id), f(flags); }
};

using ClanCountRequest = BareRequest<OP_CLAN_COUNT>; // -> ValueReply<i32>
struct ClanByIndexRequest {                          // -> ValueReply<u64> clan (0: none)
    static constexpr u16 op = OP_CLAN_BY_INDEX;
    i32 index = 0;
    template <typename F> void fields(F &&f) { f(index); }
};

using ClanTextsRequest = SteamIdRequest<OP_CLAN_TEXTS>; // -> ClanTextsReply ("" for an unknown clan)
struct ClanTextsReply {
    Text<NAME_LIMIT> name;
    Text<CLAN_TAG_LIMIT> tag;
    template <typename F> void fields(F &&f) { f(name), f(tag); }
};

using IpCountryRequest = BareRequest<OP_IP_COUNTRY>; // -> CountryReply
using CountryReply = ValueReply<Text<COUNTRY_LIMIT>>;
using OverlayEnabledRequest = BareRequest<OP_OVERLAY_ENABLED>; // -> ValueReply<u8>

} // namespace steamlo
