// ISteamMatchmaking's lobbies and lobby lists: every method one request of the calling user.
#include "steamlo/lobby_layouts.h"
#include "steamlo/op_calls.h"

#include <cstring>

using namespace steamlo;

namespace {

// The member count, and the member at `index` (-1: none).
u64 lobby_member(UserContext &user, u64 lobby, i32 index, i32 &count) {
    LobbyMemberReply answer;
    count = 0;
    if (!ask_op(user, LobbyMemberRequest{lobby, index}, answer)) return 0;
    count = answer.count;
    return answer.member;
}

const char *lobby_text(UserContext &user, u64 lobby, u64 member, const char *key) {
    Reply reply;
    LobbyValueReply answer;
    const bool read = key && ask_op(user, GetLobbyDataRequest{lobby, member, {key}}, reply, answer);
    return user.keep_text(read ? answer.value.value : "");
}

// Copies a reply's text into a caller's buffer, cut to fit.
void copy_out(char *out, i32 capacity, const char *text) {
    if (!out || capacity <= 0) return;
    const size_t n = strnlen(text, size_t(capacity - 1));
    memcpy(out, text, n);
    out[n] = 0;
}

void add_filter(UserContext &user, u8 kind, const char *key, const char *value, i32 number, i32 comparison) {
    send_op(user, AddLobbyFilterRequest{kind, {key}, {value}, number, comparison});
}

} // namespace

SteamAPICall_t ISteamMatchmaking::CreateLobby(int32_t lobby_type, int32_t max_members) {
    return reply_value<u64>(*context, CreateLobbyRequest{lobby_type, max_members});
}

SteamAPICall_t ISteamMatchmaking::JoinLobby(uint64_t lobby) {
    return reply_value<u64>(*context, JoinLobbyRequest{lobby});
}

void ISteamMatchmaking::LeaveLobby(uint64_t lobby) {
    send_op(*context, LeaveLobbyRequest{lobby});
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
    return reply_value<u64>(*context, LobbyOwnerRequest{lobby});
}

bool ISteamMatchmaking::SetLobbyData(uint64_t lobby, const char *key, const char *value) {
    return key && value && reply_value<u8>(*context, SetLobbyDataRequest{lobby, {key}, {value}});
}

const char *ISteamMatchmaking::GetLobbyData(uint64_t lobby, const char *key) {
    return lobby_text(*context, lobby, 0, key);
}

int32_t ISteamMatchmaking::GetLobbyDataCount(uint64_t lobby) {
    Reply reply;
    LobbyDataByIndexReply answer;
    return ask_op(*context, LobbyDataByIndexRequest{lobby, -1}, reply, answer) ? answer.count : 0;
}

bool ISteamMatchmaking::GetLobbyDataByIndex(uint64_t lobby, int32_t index, char *key, int32_t key_size,
                                            char *value, int32_t value_size) {
    copy_out(key, key_size, "");
    copy_out(value, value_size, "");
    if (index < 0) return false;
    Reply reply;
    LobbyDataByIndexReply answer;
    if (!ask_op(*context, LobbyDataByIndexRequest{lobby, index}, reply, answer) || !answer.ok) return false;
    copy_out(key, key_size, answer.key.value);
    copy_out(value, value_size, answer.value.value);
    return true;
}

void ISteamMatchmaking::SetLobbyMemberData(uint64_t lobby, const char *key, const char *value) {
    if (key && value) send_op(*context, SetMemberDataRequest{lobby, {key}, {value}});
}

const char *ISteamMatchmaking::GetLobbyMemberData(uint64_t lobby, uint64_t member, const char *key) {
    // Member 0 would name the lobby's own data.
    return lobby_text(*context, lobby, member ? member : lobby, key);
}

bool ISteamMatchmaking::SetLobbyMemberLimit(uint64_t lobby, int32_t max_members) {
    return reply_value<u8>(*context, SetLobbyLimitRequest{lobby, max_members});
}

void ISteamMatchmaking::SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server) {
    send_op(*context, SetLobbyServerRequest{lobby, ip, port, server});
}

bool ISteamMatchmaking::GetLobbyGameServer(uint64_t lobby, uint32_t *ip, uint16_t *port, uint64_t *server) {
    LobbyServerReply answer;
    if (!ask_op(*context, GetLobbyServerRequest{lobby}, answer) || !answer.set) return false;
    if (ip) *ip = answer.ip;
    if (port) *port = answer.port;
    if (server) *server = answer.server;
    return true;
}

bool ISteamMatchmaking::RequestLobbyData(uint64_t lobby) {
    return reply_value<u8>(*context, RequestLobbyDataRequest{lobby});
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
    return reply_value<u64>(*context, RequestLobbyListRequest{});
}

uint64_t ISteamMatchmaking::GetLobbyByIndex(int32_t index) {
    return reply_value<u64>(*context, LobbyByIndexRequest{index});
}
