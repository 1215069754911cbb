#pragma once
// Op codes of the request path. Users' ops come first; testing hooks (from 0x100) are taken only
// from the harness, which calls as user 0. Later groups append; codes never change meaning.
#include "foundation/types.h"

namespace steamlo {

enum Op : tarrowen::u16 {
    OP_PULL_EVENTS = 1, // u32 byte budget -> u8 more, u32 count, events
    OP_GET_STEAM_ID,
    OP_LOGGED_ON,
    OP_GET_APP_ID,
    OP_GET_LANGUAGE,
    OP_GET_USER_DATA_FOLDER,
    OP_GET_AUTH_TICKET,
    OP_CANCEL_AUTH_TICKET,
    OP_BEGIN_AUTH_SESSION,
    OP_END_AUTH_SESSION,
    OP_REQUEST_ENCRYPTED_TICKET,
    OP_GET_ENCRYPTED_TICKET,
    OP_SEND_P2P,
    OP_READ_P2P,
    OP_ACCEPT_P2P,
    OP_CLOSE_P2P,
    OP_P2P_STATE,
    OP_PERSONA_NAME,
    OP_SET_PLAYED_WITH,
    OP_REQUEST_USER_INFO,
    OP_OVERLAY,
    OP_SET_NOTIFICATION_POSITION,
    OP_ADD_FAVORITE,
    OP_REMOVE_FAVORITE,
    OP_FAVORITE_COUNT,
    OP_GET_FAVORITE,
    OP_PING_SERVER,
    OP_SERVER_RULES,
    OP_PLAYER_DETAILS,
    OP_CANCEL_QUERY,
    // Lobbies and lobby lists: their requests and replies are declared in lobby_layouts.h.
    OP_CREATE_LOBBY,
    OP_JOIN_LOBBY,
    OP_LEAVE_LOBBY,
    OP_LOBBY_MEMBER,
    OP_LOBBY_OWNER,
    OP_SET_LOBBY_DATA,
    OP_GET_LOBBY_DATA,
    OP_LOBBY_DATA_BY_INDEX,
    OP_SET_MEMBER_DATA,
    OP_SET_LOBBY_LIMIT,
    OP_SET_LOBBY_SERVER,
    OP_GET_LOBBY_SERVER,
    OP_REQUEST_LOBBY_DATA,
    OP_ADD_LOBBY_FILTER,
    OP_REQUEST_LOBBY_LIST,
    OP_LOBBY_BY_INDEX,
    OP_REQUEST_SERVER_LIST, // u32 ServerListType, u32 app, u32 n, n x {key, value} -> u32 request
    OP_SERVER_LIST_DETAILS, // u32 request, i32 index -> u8 ok, details as a byte string
    OP_REFRESH_LIST_SERVER, // u32 request, i32 index
    OP_CANCEL_SERVER_LIST,  // u32 request: its answers not yet delivered are dropped
    OP_RELEASE_SERVER_LIST, // u32 request: cancelled and forgotten
    OP_FRIEND_GAME_PLAYED,  // u64 friend -> u8 playing, u64 game id, u32 ip, u16 game port, u16 query port,
                            // u64 lobby
    OP_INVITE_USER,         // u64 friend, connect text -> u8 sent (recorded)
    OP_SET_RICH_PRESENCE,   // key, u8 has value, value -> u8 set
    OP_GET_RICH_PRESENCE,   // u64 friend, key -> value
    OP_FRIEND_COUNT,        // u32 flags -> i32 count
    OP_FRIEND_BY_INDEX,     // i32 index, u32 flags -> u64 friend
    OP_FRIEND_RELATIONSHIP, // u64 id -> u32 relationship
    OP_PERSONA_STATE,       // u64 id -> u32 state
    OP_HAS_FRIEND,          // u64 id, u32 flags -> u8
    OP_CLAN_COUNT,          // -> i32 count
    OP_CLAN_BY_INDEX,       // i32 index -> u64 clan
    OP_CLAN_TEXTS,          // u64 clan -> name, tag
    OP_IP_COUNTRY,          // -> text
    OP_OVERLAY_ENABLED,     // -> u8
    OP_UGC_SUBSCRIBED,      // u32 capacity -> u32 count, u32 n, n x u64
    OP_UGC_INSTALL_INFO,    // u64 item -> u8 installed, u64 size, u32 time, folder
    OP_READ_P2P_BATCH,      // i32 channel -> u32 n, n x {u64 sender, bytes}: the channel's accepted
                            // datagrams, oldest first, as many as a reply holds
    // Remote storage: OP_REMOTE_CLOUD_ENABLED -> u8; WRITE_CHUNK: name, u32 offset (0 starts anew),
    // bytes -> u8 appended; WRITE_COMMIT: name, u32 total -> u8 flushed and renamed over the old
    // file; EXISTS, FORGET (the file stays), DELETE: name -> u8; SIZE: name -> i32 (0: none);
    // READ: name, u32 offset, u32 at most -> u32 the read's whole size, bytes.
    OP_REMOTE_CLOUD_ENABLED,
    OP_REMOTE_WRITE_CHUNK,
    OP_REMOTE_WRITE_COMMIT,
    OP_REMOTE_EXISTS,
    OP_REMOTE_SIZE,
    OP_REMOTE_READ,
    OP_REMOTE_FORGET,
    OP_REMOTE_DELETE,
    OP_REQUEST_STATS,     // -> (1101 follows)
    OP_GET_STAT,          // name, u8 StatForm, u32 unused -> u8 ok, u32 value bits
    OP_SET_STAT,          // name, u8 StatForm, u32 value bits -> u8 ok, u32 0
    OP_GET_ACHIEVEMENT,   // name, u8, u32 -> u8 ok, u32 achieved
    OP_SET_ACHIEVEMENT,   // name, u8, u32 -> u8 ok, u32 0
    OP_STORE_STATS,       // -> u8 ok, u32 0 (1102 follows, then 1103 per new achievement)
    OP_RESET_STATS,       // u8 achievements too -> u8 ok, u32 0 (stored at once: 1102 follows)
    OP_FIND_LEADERBOARD,  // name -> u64 call (1104)
    OP_UPLOAD_SCORE,      // u64 board, u32 method, i32 score, u32 n <= 64, n x i32 -> u64 call (1106)
    OP_DOWNLOAD_ENTRIES,  // u64 board, u32 request type, i32 start, i32 end -> u64 call (1105)
    OP_DOWNLOADED_ENTRY,  // u64 entries, i32 index -> u8 ok, u64 user, i32 rank, i32 score, u32 n, n x i32
    OP_BOARD_ENTRY_COUNT, // u64 board -> i32 count
    OP_START_VOICE,       // -> (counted: the microphone itself is the caller's process)
    OP_STOP_VOICE,        // ->
    OP_USER_END,

    // The hooks' requests and replies are declared in hook_layouts.h.
    HOOK_ADD_USER = 0x100,
    HOOK_SET_SERVER,
    HOOK_ADD_SERVER_RULE,
    HOOK_ADD_SERVER_PLAYER,
    HOOK_HOLD_TICKET_ANSWERS,
    HOOK_RELEASE_TICKET_ANSWER,
    HOOK_FAIL_NEXT_TICKET,
    HOOK_NEXT_TICKET_SIZE,
    HOOK_ENCRYPTED_TICKET_RESULT,
    HOOK_P2P_SESSION_ERROR,
    HOOK_POST_OVERLAY,
    HOOK_POST_WARNING,
    HOOK_CALL_COUNT,
    HOOK_RECORDED,
    HOOK_SET_LOGGED_ON,
    HOOK_FAIL_NEXT_LOBBY, // the user's next create or join answers its result
    HOOK_SET_GAME_PLAYED,
    HOOK_POST_JOIN_REQUEST, // 337
    HOOK_POST_LOBBY_JOIN,   // 333
    HOOK_SET_FRIEND,
    HOOK_SET_PERSONA_STATE,
    HOOK_ADD_CLAN,
    HOOK_SET_CLIENT,
    HOOK_REMOVE_USER, // its lobbies left, its tickets cancelled, the user forgotten
    HOOK_REMOTE_FAULTS,
    HOOK_FAIL_NEXT_STORE,      // the user's next store or reset answers its result
    HOOK_FAIL_NEXT_BOARD_CALL, // the user's next upload or download answers with an I/O failure
    HOOK_END,
};

// Kinds of the events that OP_PULL_EVENTS hands out: {u32 kind, u32 id, u64 handle, u8 io failure,
// payload as a byte string}.
enum EventKind : tarrowen::u32 {
    EVENT_CALLBACK = 1,    // id: callback id; payload: the callback's struct
    EVENT_CALL_RESULT = 2, // id: callback id; handle: the call
    EVENT_QUERY = 3,       // id: QueryAnswer; handle: the server query
    EVENT_WARNING = 4,     // id: severity; payload: the text with its terminator
};

enum QueryAnswer : tarrowen::u32 {
    ANSWER_SERVER_RESPONDED = 1, // payload: SteamServerDetails
    ANSWER_SERVER_FAILED,
    ANSWER_RULE, // payload: key, value (texts)
    ANSWER_RULES_FAILED,
    ANSWER_RULES_COMPLETE,
    ANSWER_PLAYER, // payload: name (text), i32 score, f32 seconds played
    ANSWER_PLAYERS_FAILED,
    ANSWER_PLAYERS_COMPLETE,
    ANSWER_LIST_RESPONDED, // payload: i32 index in the list
    ANSWER_LIST_FAILED,    // payload: i32 index
    ANSWER_LIST_COMPLETE,  // payload: i32 response (0 servers answered, 2 none listed)
};

enum ServerListType : tarrowen::u32 {
    SERVER_LIST_INTERNET = 0,
    SERVER_LIST_LAN = 1,
    SERVER_LIST_FRIENDS = 2,
    SERVER_LIST_FAVORITES = 3,
    SERVER_LIST_HISTORY = 4,
};

// What OP_OVERLAY opens (recorded, no interface shows).
enum OverlayKind : tarrowen::u32 {
    OVERLAY_DIALOG = 0,
    OVERLAY_WEB_PAGE = 1,
    OVERLAY_STORE = 2,
};

// What OP_ADD_LOBBY_FILTER adds to the caller's next lobby list request.
enum LobbyFilterKind : tarrowen::u8 {
    LOBBY_FILTER_STRING = 0,
    LOBBY_FILTER_NUMERIC = 1,
    LOBBY_FILTER_NEAR = 2,
    LOBBY_FILTER_SLOTS = 3,    // number: open slots at least
    LOBBY_FILTER_DISTANCE = 4, // accepted and ignored: every lobby is near
    LOBBY_FILTER_COUNT = 5,    // number: lobbies at most
};

} // namespace steamlo
