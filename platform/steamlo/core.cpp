#include "steamlo/core.h"

#include "steamlo/event_layouts.h"
#include "steamlo/friend_layouts.h"
#include "steamlo/op_table.h"
#include "steamlo/steam_callbacks.h"
#include "steamlo/user_layouts.h"

#include <cstdio>
#include <cstring>

namespace steamlo {

CoreUser::CoreUser(Allocator &a)
    : rules(a), players(a), events(a), inbox(a), sessions(a), favorites(a), tickets(a), held_answers(a),
      recorded(a), lobby_filters(a), lobby_list(a), listed_servers(a), presence(a), friends(a), clans(a),
      stats(a), downloaded(a) {}

Core::Core(Allocator &a) : allocator(a), users(a), auth_sessions(a), lobbies(a) {}

Core::~Core() {
    for (Lobby *l : lobbies) {
        for (LobbyPair &p : l->pairs)
            allocator.deallocate(p.value);
        make_delete(allocator, l);
    }
    for (CoreUser *u : users)
        make_delete(allocator, u);
}

CoreUser *Core::find_user(u64 id) {
    for (CoreUser *u : users)
        if (u->id == id) return u;
    return nullptr;
}

CoreUser *Core::find_server(u32 ip, u16 query_port) {
    for (CoreUser *u : users)
        if (is_game_server_id(u->id) && u->server.address.ip == ip &&
            u->server.address.query_port == query_port)
            return u;
    return nullptr;
}

void Core::post(CoreUser &to, u32 kind, u32 id, u64 handle, const void *payload, u32 size, u8 io_failure) {
    if (to.events.size() >= MAX_EVENTS || size > EVENT_PAYLOAD) return;
    Event e;
    e.kind = kind;
    e.id = id;
    e.handle = handle;
    e.io_failure = io_failure;
    e.size = u16(size);
    if (size) memcpy(e.payload, payload, size);
    to.events.push_back(e);
}

void Core::record(CoreUser &user, const char *text) {
    if (user.recorded.size() >= MAX_RECORDED) user.recorded.pop_front();
    RecordLine line;
    snprintf(line.text, sizeof line.text, "%s", text);
    user.recorded.push_back(line);
}

u32 Core::handle(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) {
    if (capacity < REPLY_HEADER) return 0;
    WireWriter out(reply, capacity, REPLY_HEADER);
    WireReader in(nullptr, 0);
    u16 op = 0;
    u32 status;
    {
        ScopedLock lock(mutex);
        CoreUser *user = caller ? find_user(caller) : nullptr;
        if (!open_request(request, size, op, in))
            status = STATUS_BAD_REQUEST;
        else if ((op == 0 || op >= OP_USER_END) && (op < HOOK_ADD_USER || op >= HOOK_END))
            status = STATUS_UNKNOWN_OP;
        else if (op >= HOOK_ADD_USER ? caller != 0 : user == nullptr)
            status = STATUS_NOT_PERMITTED;
        else {
            if (user) ++user->calls[op];
            Call c{user, in, out};
            status = run(op, c);
            if (status == STATUS_OK && out.overflow) status = STATUS_FULL;
        }
    }
    if (status != STATUS_OK) out.size = REPLY_HEADER;
    memcpy(reply, &out.size, 4);
    memcpy(reply + 4, &status, 4);
    return out.size;
}

namespace {

using Call = Core::Call;

// An op's handler, handed the op for the groups that serve several.
struct UserOp {
    u16 op;
    u32 (*run)(Core &core, u16 op, Call &c);
};

template <u32 (Core::*handler)(u16, Call &)> u32 group(Core &core, u16 op, Call &c) {
    return (core.*handler)(op, c);
}

u32 pull_events_op(Core &core, u16, Call &c) {
    return core.pull_events(c);
}

// Only counted (`calls`): recording and the codec stay in the caller's process.
u32 count_voice(Core &, u16, Call &c) {
    static_assert(sizeof(StartVoiceRequest) == sizeof(StopVoiceRequest));
    StartVoiceRequest r;
    return read_fields(c.in, r) ? STATUS_OK : STATUS_BAD_REQUEST;
}

constexpr UserOp user_ops[] = {
    {OP_PULL_EVENTS, pull_events_op},
    {OP_GET_STEAM_ID, group<&Core::op_identity>},
    {OP_LOGGED_ON, group<&Core::op_identity>},
    {OP_GET_APP_ID, group<&Core::op_identity>},
    {OP_GET_LANGUAGE, group<&Core::op_identity>},
    {OP_GET_USER_DATA_FOLDER, group<&Core::op_identity>},
    {OP_GET_AUTH_TICKET, group<&Core::op_tickets>},
    {OP_CANCEL_AUTH_TICKET, group<&Core::op_tickets>},
    {OP_BEGIN_AUTH_SESSION, group<&Core::op_tickets>},
    {OP_END_AUTH_SESSION, group<&Core::op_tickets>},
    {OP_REQUEST_ENCRYPTED_TICKET, group<&Core::op_tickets>},
    {OP_GET_ENCRYPTED_TICKET, group<&Core::op_tickets>},
    {OP_SEND_P2P, group<&Core::op_p2p>},
    {OP_READ_P2P, group<&Core::op_p2p>},
    {OP_ACCEPT_P2P, group<&Core::op_p2p>},
    {OP_CLOSE_P2P, group<&Core::op_p2p>},
    {OP_P2P_STATE, group<&Core::op_p2p>},
    {OP_PERSONA_NAME, group<&Core::op_friends>},
    {OP_SET_PLAYED_WITH, group<&Core::op_friends>},
    {OP_REQUEST_USER_INFO, group<&Core::op_friends>},
    {OP_OVERLAY, group<&Core::op_friends>},
    {OP_SET_NOTIFICATION_POSITION, group<&Core::op_friends>},
    {OP_ADD_FAVORITE, group<&Core::op_servers>},
    {OP_REMOVE_FAVORITE, group<&Core::op_servers>},
    {OP_FAVORITE_COUNT, group<&Core::op_servers>},
    {OP_GET_FAVORITE, group<&Core::op_servers>},
    {OP_PING_SERVER, group<&Core::op_servers>},
    {OP_SERVER_RULES, group<&Core::op_servers>},
    {OP_PLAYER_DETAILS, group<&Core::op_servers>},
    {OP_CANCEL_QUERY, group<&Core::op_servers>},
    {OP_CREATE_LOBBY, group<&Core::op_lobbies>},
    {OP_JOIN_LOBBY, group<&Core::op_lobbies>},
    {OP_LEAVE_LOBBY, group<&Core::op_lobbies>},
    {OP_LOBBY_MEMBER, group<&Core::op_lobbies>},
    {OP_LOBBY_OWNER, group<&Core::op_lobbies>},
    {OP_SET_LOBBY_DATA, group<&Core::op_lobbies>},
    {OP_GET_LOBBY_DATA, group<&Core::op_lobbies>},
    {OP_LOBBY_DATA_BY_INDEX, group<&Core::op_lobbies>},
    {OP_SET_MEMBER_DATA, group<&Core::op_lobbies>},
    {OP_SET_LOBBY_LIMIT, group<&Core::op_lobbies>},
    {OP_SET_LOBBY_SERVER, group<&Core::op_lobbies>},
    {OP_GET_LOBBY_SERVER, group<&Core::op_lobbies>},
    {OP_REQUEST_LOBBY_DATA, group<&Core::op_lobbies>},
    {OP_ADD_LOBBY_FILTER, group<&Core::op_lobby_lists>},
    {OP_REQUEST_LOBBY_LIST, group<&Core::op_lobby_lists>},
    {OP_LOBBY_BY_INDEX, group<&Core::op_lobby_lists>},
    {OP_REQUEST_SERVER_LIST, group<&Core::op_server_lists>},
    {OP_SERVER_LIST_DETAILS, group<&Core::op_server_lists>},
    {OP_REFRESH_LIST_SERVER, group<&Core::op_server_lists>},
    {OP_CANCEL_SERVER_LIST, group<&Core::op_server_lists>},
    {OP_RELEASE_SERVER_LIST, group<&Core::op_server_lists>},
    {OP_FRIEND_GAME_PLAYED, group<&Core::op_friend_games>},
    {OP_INVITE_USER, group<&Core::op_friend_games>},
    {OP_SET_RICH_PRESENCE, group<&Core::op_friend_games>},
    {OP_GET_RICH_PRESENCE, group<&Core::op_friend_games>},
    {OP_FRIEND_COUNT, group<&Core::op_friend_lists>},
    {OP_FRIEND_BY_INDEX, group<&Core::op_friend_lists>},
    {OP_FRIEND_RELATIONSHIP, group<&Core::op_friend_lists>},
    {OP_PERSONA_STATE, group<&Core::op_friend_lists>},
    {OP_HAS_FRIEND, group<&Core::op_friend_lists>},
    {OP_CLAN_COUNT, group<&Core::op_friend_lists>},
    {OP_CLAN_BY_INDEX, group<&Core::op_friend_lists>},
    {OP_CLAN_TEXTS, group<&Core::op_friend_lists>},
    {OP_IP_COUNTRY, group<&Core::op_friend_lists>},
    {OP_OVERLAY_ENABLED, group<&Core::op_friend_lists>},
    {OP_UGC_SUBSCRIBED, group<&Core::op_ugc>},
    {OP_UGC_INSTALL_INFO, group<&Core::op_ugc>},
    {OP_READ_P2P_BATCH, group<&Core::op_p2p>},
    {OP_REMOTE_CLOUD_ENABLED, group<&Core::op_remote>},
    {OP_REMOTE_WRITE_CHUNK, group<&Core::op_remote>},
    {OP_REMOTE_WRITE_COMMIT, group<&Core::op_remote>},
    {OP_REMOTE_EXISTS, group<&Core::op_remote>},
    {OP_REMOTE_SIZE, group<&Core::op_remote>},
    {OP_REMOTE_READ, group<&Core::op_remote>},
    {OP_REMOTE_FORGET, group<&Core::op_remote>},
    {OP_REMOTE_DELETE, group<&Core::op_remote>},
    {OP_REQUEST_STATS, group<&Core::op_stats>},
    {OP_GET_STAT, group<&Core::op_stats>},
    {OP_SET_STAT, group<&Core::op_stats>},
    {OP_GET_ACHIEVEMENT, group<&Core::op_stats>},
    {OP_SET_ACHIEVEMENT, group<&Core::op_stats>},
    {OP_STORE_STATS, group<&Core::op_stats>},
    {OP_RESET_STATS, group<&Core::op_stats>},
    {OP_FIND_LEADERBOARD, group<&Core::op_leaderboards>},
    {OP_UPLOAD_SCORE, group<&Core::op_leaderboards>},
    {OP_DOWNLOAD_ENTRIES, group<&Core::op_leaderboards>},
    {OP_DOWNLOADED_ENTRY, group<&Core::op_leaderboards>},
    {OP_BOARD_ENTRY_COUNT, group<&Core::op_leaderboards>},
    {OP_START_VOICE, count_voice},
    {OP_STOP_VOICE, count_voice},
};
static_assert(in_op_order(user_ops, OP_PULL_EVENTS, OP_USER_END - OP_PULL_EVENTS));

} // namespace

u32 Core::run(u16 op, Call &c) {
    if (op >= OP_PULL_EVENTS && op < OP_USER_END) return user_ops[op - OP_PULL_EVENTS].run(*this, op, c);
    return op_hooks(op, c);
}

u32 Core::pull_events(Call &c) {
    PullEventsRequest r;
    if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
    const u32 limit = r.budget < c.out.capacity ? r.budget : c.out.capacity;
    const u32 header_at = c.out.size;
    EventBatchHeader header;
    write_fields(c.out, header);
    Queue<Event> &events = c.user->events;
    while (!events.empty()) {
        const Event &e = events.front();
        const EventRecord record{e.kind, e.id, e.handle, e.io_failure, {e.payload, e.size}};
        if (wire_size(record) > limit - c.out.size) break;
        write_fields(c.out, record);
        events.pop_front();
        ++header.count;
    }
    header.more = !events.empty();
    rewrite_fields(c.out, header_at, header);
    return STATUS_OK;
}

u32 Core::op_identity(u16 op, Call &c) {
    // Every identity request is bare.
    GetSteamIdRequest r;
    if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
    CoreUser &u = *c.user;
    switch (op) {
    case OP_GET_STEAM_ID:
        write_fields(c.out, ValueReply<u64>{u.id});
        break;
    case OP_LOGGED_ON:
        write_fields(c.out, ValueReply<u8>{u.logged_on});
        break;
    case OP_GET_APP_ID:
        write_fields(c.out, ValueReply<u32>{u.app_id});
        break;
    case OP_GET_LANGUAGE:
        write_fields(c.out, LanguageReply{{u.language}});
        break;
    default: // OP_GET_USER_DATA_FOLDER
        write_fields(c.out, UserDataFolderReply{u.data_folder[0] != 0, {u.data_folder}});
        break;
    }
    return STATUS_OK;
}

u32 Core::op_friends(u16 op, Call &c) {
    CoreUser &u = *c.user;
    char line[RECORD_LINE_LIMIT];
    switch (op) {
    case OP_PERSONA_NAME: {
        PersonaNameRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        CoreUser *other = find_user(r.id);
        write_fields(c.out, PersonaNameReply{{other ? other->persona : ""}});
        return STATUS_OK;
    }
    case OP_SET_PLAYED_WITH: {
        SetPlayedWithRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        snprintf(line, sizeof line, "SetPlayedWith %llx", (unsigned long long)r.id);
        record(u, line);
        return STATUS_OK;
    }
    case OP_REQUEST_USER_INFO: {
        RequestUserInfoRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        snprintf(line, sizeof line, "RequestUserInformation %llx %u", (unsigned long long)r.id, r.name_only);
        record(u, line);
        // Every user of the core is known at once; an unknown id is asked for and never arrives.
        write_fields(c.out, ValueReply<u8>{find_user(r.id) ? u8(0) : u8(1)});
        return STATUS_OK;
    }
    case OP_OVERLAY: {
        OverlayRequest r;
        if (!read_fields(c.in, r) || r.kind > OVERLAY_STORE) return STATUS_BAD_REQUEST;
        if (r.kind == OVERLAY_DIALOG)
            snprintf(line, sizeof line, "ActivateGameOverlay %s", r.text.value);
        else if (r.kind == OVERLAY_WEB_PAGE)
            snprintf(line, sizeof line, "ActivateGameOverlayToWebPage %s", r.text.value);
        else
            snprintf(line, sizeof line, "ActivateGameOverlayToStore %u %u", r.app, r.flag);
        record(u, line);
        return STATUS_OK;
    }
    default: { // OP_SET_NOTIFICATION_POSITION
        NotificationPositionRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const i32 position = r.position;
        u.notification_position = position;
        snprintf(line, sizeof line, "SetOverlayNotificationPosition %d", position);
        record(u, line);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
