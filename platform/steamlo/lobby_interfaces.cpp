// ISteamMatchmaking's lobbies and lobby lists: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

void send_lobby_request(UserContext &user, Request &r) {
    Reply reply;
    user.call(r, reply);
}

u64 lobby_call(UserContext &user, Request &r) {
    Reply reply;
    if (!user.call(r, reply)) return 0;
    const u64 v = reply.fields.u64_();
    return reply.fields.done() ? v : 0;
}

bool lobby_flag(UserContext &user, Request &r) {
    Reply reply;
    if (!user.call(r, reply)) return false;
    const u8 v = reply.fields.u8_();
    return reply.fields.done() && v;
}

// The member count, and the member at `index` (-1: none).
u64 lobby_member(UserContext &user, u64 lobby, i32 index, i32 &count) {
    Reply reply;
    Request r(OP_LOBBY_MEMBER);
    r.u64_(lobby);
    r.i32_(index);
    count = 0;
    if (!user.call(r, reply)) return 0;
    const i32 n = reply.fields.i32_();
    const u64 member = reply.fields.u64_();
    if (!reply.fields.done()) return 0;
    count = n;
    return member;
}

const char *lobby_text(UserContext &user, u64 lobby, u64 member, const char *key) {
    Reply reply;
    Request r(OP_GET_LOBBY_DATA);
    r.u64_(lobby);
    r.u64_(member);
    r.text(key, LOBBY_KEY_LIMIT);
    const char *value = "";
    if (key && user.call(r, reply)) {
        value = reply.fields.text(LOBBY_VALUE_LIMIT);
        if (!reply.fields.done()) value = "";
    }
    return user.keep_text(value);
}

void set_text_pair(UserContext &user, u16 op, u64 lobby, const char *key, const char *value, bool *set) {
    if (set) *set = false;
    if (!key || !value) return;
    Request r(op);
    r.u64_(lobby);
    r.text(key, LOBBY_KEY_LIMIT);
    r.text(value, LOBBY_VALUE_LIMIT);
    if (set)
        *set = lobby_flag(user, r);
    else
        send_lobby_request(user, r);
}

// Copies a reply's text into a caller's buffer, cut to fit.
void copy_out(char *out, i32 capacity, const char *text) {
    if (!out || capacity <= 0) return;
    const size_t n = strnlen(text, size_t(capacity - 1));
    memcpy(out, text, n);
    out[n] = 0;
}

void add_filter(UserContext &user, u8 kind, const char *key, const char *value, i32 number, i32 comparison) {
    Request r(OP_ADD_LOBBY_FILTER);
    r.u8_(kind);
    r.text(key, LOBBY_KEY_LIMIT);
    r.text(value, LOBBY_KEY_LIMIT);
    r.i32_(number);
    r.i32_(comparison);
    send_lobby_request(user, r);
}

} // namespace

SteamAPICall_t ISteamMatchmaking::CreateLobby(int32_t lobby_type, int32_t max_members) {
    Request r(OP_CREATE_LOBBY);
    r.i32_(lobby_type);
    r.i32_(max_members);
    return lobby_call(*context, r);
}

SteamAPICall_t ISteamMatchmaking::JoinLobby(uint64_t lobby) {
    Request r(OP_JOIN_LOBBY);
    r.u64_(lobby);
    return lobby_call(*context, r);
}

void ISteamMatchmaking::LeaveLobby(uint64_t lobby) {
    Request r(OP_LEAVE_LOBBY);
    r.u64_(lobby);
    send_lobby_request(*context, r);
}

int32_t ISteamMatchmaking::GetNumLobbyMembers(uint64_t lobby) {
    i32 n;
    lobby_member(*context, lobby, -1, n);
    return n;
}

uint64_t ISteamMatchmaking::GetLobbyMemberByIndex(uint64_t lobby, int32_t index) {
    i32 n;
    return lobby_member(*context, lobby, index < 0 ? -1 : index, n);
}

uint64_t ISteamMatchmaking::GetLobbyOwner(uint64_t lobby) {
    Request r(OP_LOBBY_OWNER);
    r.u64_(lobby);
    return lobby_call(*context, r);
}

bool ISteamMatchmaking::SetLobbyData(uint64_t lobby, const char *key, const char *value) {
    bool set;
    set_text_pair(*context, OP_SET_LOBBY_DATA, lobby, key, value, &set);
    return set;
}

const char *ISteamMatchmaking::GetLobbyData(uint64_t lobby, const char *key) {
    return lobby_text(*context, lobby, 0, key);
}

int32_t ISteamMatchmaking::GetLobbyDataCount(uint64_t lobby) {
    Reply reply;
    Request r(OP_LOBBY_DATA_BY_INDEX);
    r.u64_(lobby);
    r.i32_(-1);
    if (!context->call(r, reply)) return 0;
    WireReader &in = reply.fields;
    const i32 n = in.i32_();
    in.u8_();
    in.text(LOBBY_KEY_LIMIT);
    in.text(LOBBY_VALUE_LIMIT);
    return in.done() ? n : 0;
}

bool ISteamMatchmaking::GetLobbyDataByIndex(uint64_t lobby, int32_t index, char *key, int32_t key_size,
                                            char *value, int32_t value_size) {
    copy_out(key, key_size, "");
    copy_out(value, value_size, "");
    if (index < 0) return false;
    Reply reply;
    Request r(OP_LOBBY_DATA_BY_INDEX);
    r.u64_(lobby);
    r.i32_(index);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    in.i32_();
    const bool ok = in.u8_() != 0;
    const char *k = in.text(LOBBY_KEY_LIMIT);
    const char *v = in.text(LOBBY_VALUE_LIMIT);
    if (!in.done() || !ok) return false;
    copy_out(key, key_size, k);
    copy_out(value, value_size, v);
    return true;
}

void ISteamMatchmaking::SetLobbyMemberData(uint64_t lobby, const char *key, const char *value) {
    set_text_pair(*context, OP_SET_MEMBER_DATA, lobby, key, value, nullptr);
}

const char *ISteamMatchmaking::GetLobbyMemberData(uint64_t lobby, uint64_t member, const char *key) {
    // Member 0 would name the lobby's own data.
    return lobby_text(*context, lobby, member ? member : lobby, key);
}

bool ISteamMatchmaking::SetLobbyMemberLimit(uint64_t lobby, int32_t max_members) {
    Request r(OP_SET_LOBBY_LIMIT);
    r.u64_(lobby);
    r.i32_(max_members);
    return lobby_flag(*context, r);
}

void ISteamMatchmaking::SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server) {
    Request r(OP_SET_LOBBY_SERVER);
    r.u64_(lobby);
    r.u32_(ip);
    r.u16_(port);
    r.u64_(server);
    send_lobby_request(*context, r);
}

bool ISteamMatchmaking::GetLobbyGameServer(uint64_t lobby, uint32_t *ip, uint16_t *port, uint64_t *server) {
    Reply reply;
    Request r(OP_GET_LOBBY_SERVER);
    r.u64_(lobby);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const bool set = in.u8_() != 0;
    const u32 a = in.u32_();
    const u16 p = in.u16_();
    const u64 s = in.u64_();
    if (!in.done() || !set) return false;
    if (ip) *ip = a;
    if (port) *port = p;
    if (server) *server = s;
    return true;
}

bool ISteamMatchmaking::RequestLobbyData(uint64_t lobby) {
    Request r(OP_REQUEST_LOBBY_DATA);
    r.u64_(lobby);
    return lobby_flag(*context, r);
}

void ISteamMatchmaking::AddRequestLobbyListStringFilter(const char *key, const char *value,
                                                        int32_t comparison) {
    if (key && value) add_filter(*context, LOBBY_FILTER_STRING, key, value, 0, comparison);
}

void ISteamMatchmaking::AddRequestLobbyListNumericalFilter(const char *key, int32_t value,
                                                           int32_t comparison) {
    if (key) add_filter(*context, LOBBY_FILTER_NUMERIC, key, "", value, comparison);
}

void ISteamMatchmaking::AddRequestLobbyListNearValueFilter(const char *key, int32_t value) {
    if (key) add_filter(*context, LOBBY_FILTER_NEAR, key, "", value, 0);
}

void ISteamMatchmaking::AddRequestLobbyListFilterSlotsAvailable(int32_t slots) {
    add_filter(*context, LOBBY_FILTER_SLOTS, "", "", slots, 0);
}

void ISteamMatchmaking::AddRequestLobbyListDistanceFilter(int32_t distance) {
    add_filter(*context, LOBBY_FILTER_DISTANCE, "", "", distance, 0);
}

void ISteamMatchmaking::AddRequestLobbyListResultCountFilter(int32_t count) {
    add_filter(*context, LOBBY_FILTER_COUNT, "", "", count, 0);
}

SteamAPICall_t ISteamMatchmaking::RequestLobbyList() {
    Request r(OP_REQUEST_LOBBY_LIST);
    return lobby_call(*context, r);
}

uint64_t ISteamMatchmaking::GetLobbyByIndex(int32_t index) {
    Request r(OP_LOBBY_BY_INDEX);
    r.i32_(index);
    return lobby_call(*context, r);
}
