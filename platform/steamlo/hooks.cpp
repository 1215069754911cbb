#include "steamlo/hooks.h"

#include "steamlo/hook_layouts.h"

#include <cstdio>

namespace steamlo::hooks {

namespace {

// Sends the hook; true when the core answered OK. The reply's fields are left to read.
template <typename Hook> bool send_hook(const Hook &hook, Reply &reply) {
    Request r(Hook::op);
    write_fields(r, hook);
    Client *c = client();
    return c && c->harness_call(r, reply);
}

template <typename Hook> bool send_hook(const Hook &hook) {
    Reply reply;
    return send_hook(hook, reply);
}

// The reply's record, or false when the call failed or the reply does not read. For replies without
// texts: a text would point into the reply, which is gone on return.
template <typename Hook, typename Answer> bool ask(const Hook &hook, Answer &answer) {
    Reply reply;
    return send_hook(hook, reply) && read_fields(reply.fields, answer);
}

} // namespace

u64 add_user(const NewUser &user) {
    IdReply reply;
    const AddUserHook hook{user.type,   user.account,    {user.persona},
                           user.app_id, {user.language}, {user.data_folder}};
    return ask(hook, reply) ? reply.value : 0;
}

bool set_server(u64 user, const SteamServerDetails &d) {
    return send_hook(SetServerHook{user,
                                   d.address.ip,
                                   d.address.connection_port,
                                   d.address.query_port,
                                   d.ping,
                                   d.app_id,
                                   d.players,
                                   d.max_players,
                                   d.bots,
                                   d.server_version,
                                   d.password,
                                   d.secure,
                                   {d.map},
                                   {d.game_description},
                                   {d.server_name},
                                   {d.tags}});
}

bool add_server_rule(u64 user, const char *key, const char *value) {
    return send_hook(AddServerRuleHook{user, {key}, {value}});
}

bool add_server_player(u64 user, const char *name, i32 score, float seconds) {
    return send_hook(AddServerPlayerHook{user, {name}, score, seconds});
}

bool hold_ticket_answers(u64 user, bool hold) {
    return send_hook(HoldTicketAnswersHook{user, hold});
}
bool post_overlay(u64 user, bool active) {
    return send_hook(PostOverlayHook{user, active});
}
bool set_logged_on(u64 user, bool logged_on) {
    return send_hook(SetLoggedOnHook{user, logged_on});
}

bool release_ticket_answer(u64 user, HAuthTicket ticket, i32 result) {
    FoundReply reply;
    return ask(ReleaseTicketAnswerHook{user, ticket, result}, reply) && reply.value;
}

bool fail_next_ticket(u64 user) {
    return send_hook(FailNextTicketHook{user});
}

bool next_ticket_size(u64 user, u32 size) {
    return send_hook(NextTicketSizeHook{user, size});
}

bool encrypted_ticket_result(u64 user, i32 result, bool io_failure) {
    return send_hook(EncryptedTicketResultHook{user, result, io_failure});
}

bool p2p_session_error(u64 user, u64 remote, u8 error) {
    return send_hook(P2PSessionErrorHook{user, remote, error});
}

bool post_warning(u64 user, i32 severity, const char *text) {
    return send_hook(PostWarningHook{user, severity, {text}});
}

u32 call_count(u64 user, u16 op) {
    CountReply reply;
    return ask(CallCountHook{user, op}, reply) ? reply.value : 0;
}

u32 recorded(u64 user, u32 index, char *out, u32 capacity) {
    if (capacity) out[0] = 0;
    Reply reply; // holds the line's text
    RecordedReply answer;
    if (!send_hook(RecordedHook{user, index}, reply) || !read_fields(reply.fields, answer)) return 0;
    if (capacity) snprintf(out, capacity, "%s", answer.line.value);
    return answer.total;
}

void withhold(UserContext &user, u32 interfaces) {
    user.withheld.store(interfaces, std::memory_order_relaxed);
}

bool fail_next_lobby(u64 user, i32 result) {
    return send_hook(FailNextLobbyHook{user, result});
}

bool fail_next_board_call(u64 user) {
    return send_hook(FailNextBoardCallHook{user});
}

bool fail_next_store(u64 user, i32 result) {
    return send_hook(FailNextStoreHook{user, result});
}

bool set_game_played(u64 user, u64 game_id, u32 ip, u16 game_port, u16 query_port, u64 lobby) {
    return send_hook(SetGamePlayedHook{user, {game_id, ip, game_port, query_port, lobby}});
}

bool post_join_request(u64 user, u64 friend_id, const char *connect) {
    return send_hook(PostJoinRequestHook{user, friend_id, {connect}});
}

bool post_lobby_join(u64 user, u64 lobby, u64 friend_id) {
    return send_hook(PostLobbyJoinHook{user, lobby, friend_id});
}

bool set_friend(u64 user, u64 friend_id, u32 relationship, u32 flags) {
    return send_hook(SetFriendHook{user, friend_id, relationship, flags});
}

bool set_persona_state(u64 user, u32 state) {
    return send_hook(SetPersonaStateHook{user, state});
}

u64 add_clan(u64 user, const char *name, const char *tag) {
    IdReply reply;
    return ask(AddClanHook{user, {name}, {tag}}, reply) ? reply.value : 0;
}

bool set_client(u64 user, const char *country, bool overlay_enabled) {
    return send_hook(SetClientHook{user, {country}, overlay_enabled});
}

bool remote_faults(u64 user, bool cloud_enabled, u32 failing_writes, u32 empty_reads, u32 short_reads) {
    return send_hook(RemoteFaultsHook{user, cloud_enabled, failing_writes, empty_reads, short_reads});
}

} // namespace steamlo::hooks
