// Testing hooks: ops only the harness (caller 0) may send. They make users and fake servers and
// steer the answers the tests pin. Their fields are declared in hook_layouts.h.
#include "steamlo/core.h"

#include "steamlo/hook_layouts.h"
#include "steamlo/op_table.h"
#include "steamlo/steam_callbacks.h"

#include <cstdio>
#include <cstring>

namespace steamlo {

namespace {

using Call = Core::Call;

void copy_text(char *to, u32 capacity, const char *from) {
    snprintf(to, capacity, "%s", from);
}

// Reads the hook's record and finds the user it names: a record that does not read is refused
// before the user is looked for.
template <typename Hook> u32 open(Core &core, Call &c, Hook &hook, CoreUser *&user) {
    if (!read_fields(c.in, hook)) return STATUS_BAD_REQUEST;
    user = core.find_user(hook.user);
    return user ? STATUS_OK : STATUS_NO_SUCH_USER;
}

// A hook that steers the user it names: `act` runs once the record has read and the user exists.
template <typename Hook, u32 (*act)(Core &, CoreUser &, const Hook &, Call &)>
u32 steer(Core &core, Call &c) {
    Hook h;
    CoreUser *u;
    if (const u32 status = open(core, c, h, u)) return status;
    return act(core, *u, h, c);
}

u32 add_user(Core &core, Call &c) {
    AddUserHook h;
    if (!read_fields(c.in, h)) return STATUS_BAD_REQUEST;
    if (h.type != ACCOUNT_INDIVIDUAL && h.type != ACCOUNT_GAME_SERVER &&
        h.type != ACCOUNT_ANONYMOUS_GAME_SERVER)
        return STATUS_BAD_REQUEST;
    if (core.users.size() >= MAX_USERS) return STATUS_FULL;
    if (h.account == 0)
        while (core.find_user(make_steam_id(core.next_account, h.type)))
            ++core.next_account;
    const u64 id = make_steam_id(h.account ? h.account : core.next_account++, h.type);
    if (core.find_user(id)) return STATUS_BAD_REQUEST;
    CoreUser *u = make_new<CoreUser>(core.allocator, core.allocator);
    u->id = id;
    u->app_id = h.app_id;
    copy_text(u->persona, sizeof u->persona, h.persona.value);
    copy_text(u->language, sizeof u->language, h.language.value);
    copy_text(u->data_folder, sizeof u->data_folder, h.data_folder.value);
    u->server.address.ip = 0x7F000001;
    u->server.app_id = h.app_id;
    u->server.steam_id = id;
    core.users.push_back(u);
    write_fields(c.out, IdReply{id});
    return STATUS_OK;
}

u32 set_server(Core &, CoreUser &u, const SetServerHook &h, Call &) {
    SteamServerDetails &d = u.server;
    d = {};
    d.address = {h.ip, h.connection_port, h.query_port};
    d.ping = h.ping;
    d.app_id = h.app_id;
    d.players = h.players;
    d.max_players = h.max_players;
    d.bots = h.bots;
    d.server_version = h.server_version;
    d.password = h.password;
    d.secure = h.secure;
    copy_text(d.map, sizeof d.map, h.map.value);
    copy_text(d.game_description, sizeof d.game_description, h.game_description.value);
    copy_text(d.server_name, sizeof d.server_name, h.server_name.value);
    copy_text(d.tags, sizeof d.tags, h.tags.value);
    d.steam_id = u.id;
    return STATUS_OK;
}

u32 add_server_rule(Core &, CoreUser &u, const AddServerRuleHook &h, Call &) {
    if (u.rules.size() >= MAX_SERVER_ENTRIES) return STATUS_FULL;
    ServerRule r;
    copy_text(r.key, sizeof r.key, h.key.value);
    copy_text(r.value, sizeof r.value, h.value.value);
    u.rules.push_back(r);
    return STATUS_OK;
}

u32 add_server_player(Core &, CoreUser &u, const AddServerPlayerHook &h, Call &) {
    if (u.players.size() >= MAX_SERVER_ENTRIES) return STATUS_FULL;
    ServerPlayer p;
    copy_text(p.name, sizeof p.name, h.name.value);
    p.score = h.score;
    p.seconds = h.seconds;
    u.players.push_back(p);
    return STATUS_OK;
}

u32 hold_ticket_answers(Core &, CoreUser &u, const HoldTicketAnswersHook &h, Call &) {
    u.hold_ticket_answers = h.on;
    return STATUS_OK;
}

u32 set_logged_on(Core &, CoreUser &u, const SetLoggedOnHook &h, Call &) {
    u.logged_on = h.on;
    return STATUS_OK;
}

u32 post_overlay(Core &core, CoreUser &u, const PostOverlayHook &h, Call &) {
    const GameOverlayActivated_t e{h.on};
    core.post_callback(u, GameOverlayActivated_t::callback_id, &e, sizeof e);
    return STATUS_OK;
}

u32 release_ticket_answer(Core &core, CoreUser &u, const ReleaseTicketAnswerHook &h, Call &c) {
    FoundReply reply;
    for (HeldAnswer &held : u.held_answers)
        if (held.handle == h.ticket) {
            u.held_answers.erase(&held);
            core.answer_ticket(u, h.ticket, h.result);
            reply.value = 1;
            break;
        }
    write_fields(c.out, reply);
    return STATUS_OK;
}

u32 fail_next_ticket(Core &, CoreUser &u, const FailNextTicketHook &, Call &) {
    u.fail_next_ticket = 1;
    return STATUS_OK;
}

u32 next_ticket_size(Core &core, Call &c) {
    NextTicketSizeHook h;
    if (!read_fields(c.in, h) || h.size > MAX_TICKET) return STATUS_BAD_REQUEST;
    CoreUser *u = core.find_user(h.user);
    if (!u) return STATUS_NO_SUCH_USER;
    u->next_ticket_size = h.size < 20 ? 20 : h.size; // the owner and handle always fit
    return STATUS_OK;
}

u32 encrypted_ticket_result(Core &, CoreUser &u, const EncryptedTicketResultHook &h, Call &) {
    u.encrypted_result = h.result;
    u.encrypted_io_failure = h.io_failure;
    return STATUS_OK;
}

u32 p2p_session_error(Core &, CoreUser &u, const P2PSessionErrorHook &h, Call &) {
    P2PSession *s = nullptr;
    for (P2PSession &x : u.sessions)
        if (x.remote == h.remote) s = &x;
    if (!s) {
        u.sessions.push_back({h.remote, 0, 0, 0});
        s = &u.sessions.back();
    }
    s->error = h.error;
    return STATUS_OK;
}

u32 post_warning(Core &core, CoreUser &u, const PostWarningHook &h, Call &) {
    core.post(u, EVENT_WARNING, u32(h.severity), 0, h.text.value, u32(strlen(h.text.value) + 1));
    return STATUS_OK;
}

u32 call_count(Core &core, Call &c) {
    CallCountHook h;
    if (!read_fields(c.in, h) || h.counted >= HOOK_END) return STATUS_BAD_REQUEST;
    CoreUser *u = core.find_user(h.user);
    if (!u) return STATUS_NO_SUCH_USER;
    write_fields(c.out, CountReply{u->calls[h.counted]});
    return STATUS_OK;
}

u32 recorded(Core &, CoreUser &u, const RecordedHook &h, Call &c) {
    const bool has = h.index < u.recorded.size();
    write_fields(c.out, RecordedReply{u.recorded.size(), has, {has ? u.recorded[h.index].text : ""}});
    return STATUS_OK;
}

u32 set_game_played(Core &, CoreUser &u, const SetGamePlayedHook &h, Call &) {
    u.game = h.game;
    return STATUS_OK;
}

u32 post_join_request(Core &core, CoreUser &u, const PostJoinRequestHook &h, Call &) {
    GameRichPresenceJoinRequested_t e = {};
    e.friend_id = h.friend_id;
    memcpy(e.connect, h.connect.value, strlen(h.connect.value) + 1);
    core.post_callback(u, GameRichPresenceJoinRequested_t::callback_id, &e, sizeof e);
    return STATUS_OK;
}

u32 post_lobby_join(Core &core, CoreUser &u, const PostLobbyJoinHook &h, Call &) {
    const GameLobbyJoinRequested_t e{h.lobby, h.friend_id};
    core.post_callback(u, GameLobbyJoinRequested_t::callback_id, &e, sizeof e);
    return STATUS_OK;
}

u32 set_friend(Core &, CoreUser &u, const SetFriendHook &h, Call &) {
    for (FriendEntry &f : u.friends)
        if (f.id == h.friend_id) {
            f.relationship = h.relationship;
            f.flags = h.flags;
            return STATUS_OK;
        }
    if (u.friends.size() >= MAX_FRIENDS) return STATUS_FULL;
    u.friends.push_back({h.friend_id, h.relationship, h.flags});
    return STATUS_OK;
}

u32 set_persona_state(Core &, CoreUser &u, const SetPersonaStateHook &h, Call &) {
    u.persona_state = h.state;
    return STATUS_OK;
}

u32 add_clan(Core &core, CoreUser &u, const AddClanHook &h, Call &c) {
    if (u.clans.size() >= MAX_CLANS) return STATUS_FULL;
    Clan clan;
    copy_text(clan.name, sizeof clan.name, h.name.value);
    copy_text(clan.tag, sizeof clan.tag, h.tag.value);
    clan.id = make_steam_id(core.next_clan++, 7, 0);
    u.clans.push_back(clan);
    write_fields(c.out, IdReply{clan.id});
    return STATUS_OK;
}

u32 set_client(Core &, CoreUser &u, const SetClientHook &h, Call &) {
    copy_text(u.country, sizeof u.country, h.country.value);
    u.overlay_enabled = h.overlay_enabled;
    return STATUS_OK;
}

u32 fail_next_lobby(Core &, CoreUser &u, const FailNextLobbyHook &h, Call &) {
    u.fail_next_lobby = h.result;
    return STATUS_OK;
}

u32 remote_faults(Core &, CoreUser &u, const RemoteFaultsHook &h, Call &) {
    u.cloud_enabled = h.cloud_enabled;
    u.failing_writes = h.failing_writes;
    u.empty_reads = h.empty_reads;
    u.short_reads = h.short_reads;
    return STATUS_OK;
}

u32 fail_next_board_call(Core &, CoreUser &u, const FailNextBoardCallHook &, Call &) {
    u.fail_next_board_call = 1;
    return STATUS_OK;
}

u32 fail_next_store(Core &, CoreUser &u, const FailNextStoreHook &h, Call &) {
    u.fail_next_store = h.result;
    return STATUS_OK;
}

u32 remove_user(Core &core, CoreUser &u, const RemoveUserHook &, Call &) {
    core.remove_user(u);
    return STATUS_OK;
}

struct Hook {
    u16 op;
    u32 (*run)(Core &core, Call &c);
};

constexpr Hook hooks[] = {
    {HOOK_ADD_USER, add_user},
    {HOOK_SET_SERVER, steer<SetServerHook, set_server>},
    {HOOK_ADD_SERVER_RULE, steer<AddServerRuleHook, add_server_rule>},
    {HOOK_ADD_SERVER_PLAYER, steer<AddServerPlayerHook, add_server_player>},
    {HOOK_HOLD_TICKET_ANSWERS, steer<HoldTicketAnswersHook, hold_ticket_answers>},
    {HOOK_RELEASE_TICKET_ANSWER, steer<ReleaseTicketAnswerHook, release_ticket_answer>},
    {HOOK_FAIL_NEXT_TICKET, steer<FailNextTicketHook, fail_next_ticket>},
    {HOOK_NEXT_TICKET_SIZE, next_ticket_size},
    {HOOK_ENCRYPTED_TICKET_RESULT, steer<EncryptedTicketResultHook, encrypted_ticket_result>},
    {HOOK_P2P_SESSION_ERROR, steer<P2PSessionErrorHook, p2p_session_error>},
    {HOOK_POST_OVERLAY, steer<PostOverlayHook, post_overlay>},
    {HOOK_POST_WARNING, steer<PostWarningHook, post_warning>},
    {HOOK_CALL_COUNT, call_count},
    {HOOK_RECORDED, steer<RecordedHook, recorded>},
    {HOOK_SET_LOGGED_ON, steer<SetLoggedOnHook, set_logged_on>},
    {HOOK_FAIL_NEXT_LOBBY, steer<FailNextLobbyHook, fail_next_lobby>},
    {HOOK_SET_GAME_PLAYED, steer<SetGamePlayedHook, set_game_played>},
    {HOOK_POST_JOIN_REQUEST, steer<PostJoinRequestHook, post_join_request>},
    {HOOK_POST_LOBBY_JOIN, steer<PostLobbyJoinHook, post_lobby_join>},
    {HOOK_SET_FRIEND, steer<SetFriendHook, set_friend>},
    {HOOK_SET_PERSONA_STATE, steer<SetPersonaStateHook, set_persona_state>},
    {HOOK_ADD_CLAN, steer<AddClanHook, add_clan>},
    {HOOK_SET_CLIENT, steer<SetClientHook, set_client>},
    {HOOK_REMOVE_USER, steer<RemoveUserHook, remove_user>},
    {HOOK_REMOTE_FAULTS, steer<RemoteFaultsHook, remote_faults>},
    {HOOK_FAIL_NEXT_STORE, steer<FailNextStoreHook, fail_next_store>},
    {HOOK_FAIL_NEXT_BOARD_CALL, steer<FailNextBoardCallHook, fail_next_board_call>},
};

static_assert(in_op_order(hooks, HOOK_ADD_USER, HOOK_END - HOOK_ADD_USER));

} // namespace

u32 Core::op_hooks(u16 op, Call &c) {
    if (op < HOOK_ADD_USER || op >= HOOK_END) return STATUS_UNKNOWN_OP;
    return hooks[op - HOOK_ADD_USER].run(*this, c);
}

} // namespace steamlo
