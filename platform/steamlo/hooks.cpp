#include "steamlo/hooks.h"

#include "steamlo/ops.h"

#include <cstdio>

namespace steamlo::hooks {

namespace {

bool send_hook(Request &r, Reply &reply) {
    Client *c = client();
    return c && c->harness_call(r, reply);
}

bool send_hook(Request &r) {
    Reply reply;
    return send_hook(r, reply);
}

Request &for_user(Request &r, u64 user) {
    r.u64_(user);
    return r;
}

} // namespace

u64 add_user(const NewUser &user) {
    Request r(HOOK_ADD_USER);
    r.u32_(user.type);
    r.u32_(user.account);
    r.text(user.persona, NAME_LIMIT);
    r.u32_(user.app_id);
    r.text(user.language, LANGUAGE_LIMIT);
    r.text(user.data_folder, PATH_LIMIT);
    Reply reply;
    if (!send_hook(r, reply)) return 0;
    const u64 id = reply.fields.u64_();
    return reply.fields.done() ? id : 0;
}

bool set_server(u64 user, const SteamServerDetails &d) {
    Request r(HOOK_SET_SERVER);
    for_user(r, user);
    r.u32_(d.address.ip);
    r.u16_(d.address.connection_port);
    r.u16_(d.address.query_port);
    r.i32_(d.ping);
    r.u32_(d.app_id);
    r.i32_(d.players);
    r.i32_(d.max_players);
    r.i32_(d.bots);
    r.i32_(d.server_version);
    r.u8_(d.password);
    r.u8_(d.secure);
    r.text(d.map, sizeof d.map);
    r.text(d.game_description, sizeof d.game_description);
    r.text(d.server_name, sizeof d.server_name);
    r.text(d.tags, sizeof d.tags);
    return send_hook(r);
}

bool add_server_rule(u64 user, const char *key, const char *value) {
    Request r(HOOK_ADD_SERVER_RULE);
    for_user(r, user);
    r.text(key, RULE_TEXT_LIMIT);
    r.text(value, RULE_TEXT_LIMIT);
    return send_hook(r);
}

bool add_server_player(u64 user, const char *name, i32 score, float seconds) {
    Request r(HOOK_ADD_SERVER_PLAYER);
    for_user(r, user);
    r.text(name, NAME_LIMIT);
    r.i32_(score);
    r.f32_(seconds);
    return send_hook(r);
}

namespace {

bool flag_hook(u16 op, u64 user, bool on) {
    Request r(op);
    for_user(r, user).u8_(on);
    return send_hook(r);
}

} // namespace

bool hold_ticket_answers(u64 user, bool hold) {
    return flag_hook(HOOK_HOLD_TICKET_ANSWERS, user, hold);
}
bool post_overlay(u64 user, bool active) {
    return flag_hook(HOOK_POST_OVERLAY, user, active);
}
bool set_logged_on(u64 user, bool logged_on) {
    return flag_hook(HOOK_SET_LOGGED_ON, user, logged_on);
}

bool release_ticket_answer(u64 user, HAuthTicket ticket, i32 result) {
    Request r(HOOK_RELEASE_TICKET_ANSWER);
    for_user(r, user).u32_(ticket);
    r.i32_(result);
    Reply reply;
    if (!send_hook(r, reply)) return false;
    const u8 found = reply.fields.u8_();
    return reply.fields.done() && found;
}

bool fail_next_ticket(u64 user) {
    Request r(HOOK_FAIL_NEXT_TICKET);
    for_user(r, user);
    return send_hook(r);
}

bool next_ticket_size(u64 user, u32 size) {
    Request r(HOOK_NEXT_TICKET_SIZE);
    for_user(r, user).u32_(size);
    return send_hook(r);
}

bool encrypted_ticket_result(u64 user, i32 result, bool io_failure) {
    Request r(HOOK_ENCRYPTED_TICKET_RESULT);
    for_user(r, user).i32_(result);
    r.u8_(io_failure);
    return send_hook(r);
}

bool p2p_session_error(u64 user, u64 remote, u8 error) {
    Request r(HOOK_P2P_SESSION_ERROR);
    for_user(r, user).u64_(remote);
    r.u8_(error);
    return send_hook(r);
}

bool post_warning(u64 user, i32 severity, const char *text) {
    Request r(HOOK_POST_WARNING);
    for_user(r, user).i32_(severity);
    r.text(text, WARNING_LIMIT);
    return send_hook(r);
}

u32 call_count(u64 user, u16 op) {
    Request r(HOOK_CALL_COUNT);
    for_user(r, user).u16_(op);
    Reply reply;
    if (!send_hook(r, reply)) return 0;
    const u32 n = reply.fields.u32_();
    return reply.fields.done() ? n : 0;
}

u32 recorded(u64 user, u32 index, char *out, u32 capacity) {
    if (capacity) out[0] = 0;
    Request r(HOOK_RECORDED);
    for_user(r, user).u32_(index);
    Reply reply;
    if (!send_hook(r, reply)) return 0;
    const u32 total = reply.fields.u32_();
    reply.fields.u8_();
    const char *line = reply.fields.text(RECORD_LINE_LIMIT);
    if (!reply.fields.done()) return 0;
    if (capacity) snprintf(out, capacity, "%s", line);
    return total;
}

void withhold(UserContext &user, u32 interfaces) {
    user.withheld.store(interfaces, std::memory_order_relaxed);
}

bool fail_next_lobby(u64 user, i32 result) {
    Request r(HOOK_FAIL_NEXT_LOBBY);
    for_user(r, user);
    r.i32_(result);
    return send_hook(r);
}

bool fail_next_board_call(u64 user) {
    Request r(HOOK_FAIL_NEXT_BOARD_CALL);
    for_user(r, user);
    return send_hook(r);
}

bool fail_next_store(u64 user, i32 result) {
    Request r(HOOK_FAIL_NEXT_STORE);
    for_user(r, user);
    r.i32_(result);
    return send_hook(r);
}

bool set_game_played(u64 user, u64 game_id, u32 ip, u16 game_port, u16 query_port, u64 lobby) {
    Request r(HOOK_SET_GAME_PLAYED);
    for_user(r, user);
    r.u64_(game_id);
    r.u32_(ip);
    r.u16_(game_port);
    r.u16_(query_port);
    r.u64_(lobby);
    return send_hook(r);
}

bool post_join_request(u64 user, u64 friend_id, const char *connect) {
    Request r(HOOK_POST_JOIN_REQUEST);
    for_user(r, user);
    r.u64_(friend_id);
    r.text(connect, CONNECT_LIMIT);
    return send_hook(r);
}

bool post_lobby_join(u64 user, u64 lobby, u64 friend_id) {
    Request r(HOOK_POST_LOBBY_JOIN);
    for_user(r, user);
    r.u64_(lobby);
    r.u64_(friend_id);
    return send_hook(r);
}

bool set_friend(u64 user, u64 friend_id, u32 relationship, u32 flags) {
    Request r(HOOK_SET_FRIEND);
    for_user(r, user);
    r.u64_(friend_id);
    r.u32_(relationship);
    r.u32_(flags);
    return send_hook(r);
}

bool set_persona_state(u64 user, u32 state) {
    Request r(HOOK_SET_PERSONA_STATE);
    for_user(r, user);
    r.u32_(state);
    return send_hook(r);
}

u64 add_clan(u64 user, const char *name, const char *tag) {
    Request r(HOOK_ADD_CLAN);
    for_user(r, user);
    r.text(name, NAME_LIMIT);
    r.text(tag, CLAN_TAG_LIMIT);
    Reply reply;
    if (!send_hook(r, reply)) return 0;
    const u64 id = reply.fields.u64_();
    return reply.fields.done() ? id : 0;
}

bool set_client(u64 user, const char *country, bool overlay_enabled) {
    Request r(HOOK_SET_CLIENT);
    for_user(r, user);
    r.text(country, COUNTRY_LIMIT);
    r.u8_(overlay_enabled);
    return send_hook(r);
}

bool remote_faults(u64 user, bool cloud_enabled, u32 failing_writes, u32 empty_reads, u32 short_reads) {
    Request r(HOOK_REMOTE_FAULTS);
    for_user(r, user);
    r.u8_(cloud_enabled);
    r.u32_(failing_writes);
    r.u32_(empty_reads);
    r.u32_(short_reads);
    return send_hook(r);
}

} // namespace steamlo::hooks
