#pragma once
// Op codes of the request path. Users' ops come first; testing hooks (from 0x100) are taken only
// from the harness, which calls as user 0. Later groups append; codes never change meaning. Each
// op's request and reply are declared once, as records (fields.h), in the layout header of its
// group: user_layouts.h, event_layouts.h, p2p_layouts.h, friend_layouts.h, server_layouts.h,
// lobby_layouts.h, storage_layouts.h, stats_layouts.h; the hooks' in hook_layouts.h.
#include "foundation/types.h"

namespace steamlo {

enum Op : tarrowen::u16 {
    OP_PULL_EVENTS = 1,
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
    OP_REQUEST_SERVER_LIST,
    OP_SERVER_LIST_DETAILS,
    OP_REFRESH_LIST_SERVER,
    OP_CANCEL_SERVER_LIST,
    OP_RELEASE_SERVER_LIST,
    OP_FRIEND_GAME_PLAYED,
    OP_INVITE_USER,
    OP_SET_RICH_PRESENCE,
    OP_GET_RICH_PRESENCE,
    OP_FRIEND_COUNT,
    OP_FRIEND_BY_INDEX,
    OP_FRIEND_RELATIONSHIP,
    OP_PERSONA_STATE,
    OP_HAS_FRIEND,
    OP_CLAN_COUNT,
    OP_CLAN_BY_INDEX,
    OP_CLAN_TEXTS,
    OP_IP_COUNTRY,
    OP_OVERLAY_ENABLED,
    OP_UGC_SUBSCRIBED,
    OP_UGC_INSTALL_INFO,
    OP_READ_P2P_BATCH,
    OP_REMOTE_CLOUD_ENABLED,
    OP_REMOTE_WRITE_CHUNK,
    OP_REMOTE_WRITE_COMMIT,
    OP_REMOTE_EXISTS,
    OP_REMOTE_SIZE,
    OP_REMOTE_READ,
    OP_REMOTE_FORGET,
    OP_REMOTE_DELETE,
    OP_REQUEST_STATS,
    OP_GET_STAT,
    OP_SET_STAT,
    OP_GET_ACHIEVEMENT,
    OP_SET_ACHIEVEMENT,
    OP_STORE_STATS,
    OP_RESET_STATS,
    OP_FIND_LEADERBOARD,
    OP_UPLOAD_SCORE,
    OP_DOWNLOAD_ENTRIES,
    OP_DOWNLOADED_ENTRY,
    OP_BOARD_ENTRY_COUNT,
    OP_START_VOICE,
    OP_STOP_VOICE,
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

// Kinds of the events that OP_PULL_EVENTS hands out (EventRecord, event_layouts.h).
enum EventKind : tarrowen::u32 {
    EVENT_CALLBACK = 1,    // id: callback id; payload: the callback's struct
    EVENT_CALL_RESULT = 2, // id: callback id; handle: the call
    EVENT_QUERY = 3,       // id: QueryAnswer; handle: the server query
    EVENT_WARNING = 4,     // id: severity; payload: the text with its terminator
};

enum QueryAnswer : tarrowen::u32 {
    ANSWER_SERVER_RESPONDED = 1, // payload: SteamServerDetails
    ANSWER_SERVER_FAILED,
    ANSWER_RULE, // payload: RuleAnswer (server_layouts.h)
    ANSWER_RULES_FAILED,
    ANSWER_RULES_COMPLETE,
    ANSWER_PLAYER, // payload: PlayerAnswer
    ANSWER_PLAYERS_FAILED,
    ANSWER_PLAYERS_COMPLETE,
    ANSWER_LIST_RESPONDED, // payload: ListAnswer, the index in the list
    ANSWER_LIST_FAILED,    // payload: ListAnswer, the index
    ANSWER_LIST_COMPLETE,  // payload: ListAnswer, the response (0 servers answered, 2 none listed)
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
