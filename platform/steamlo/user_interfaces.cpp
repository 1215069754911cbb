// ISteamUser and ISteamGameServer: every method one request of the calling user.
#include "steamlo/op_calls.h"
#include "steamlo/user_layouts.h"

#include <cstring>

using namespace steamlo;

namespace {

int32_t begin_session(UserContext &user, const void *ticket, int32_t size, uint64_t steam_id) {
    if (!ticket || size < 0 || u32(size) > MAX_TICKET) return 1;
    ValueReply<i32> answer;
    const bool read = ask_op(user, BeginAuthSessionRequest{{ticket, u32(size)}, steam_id}, answer);
    return read ? answer.value : 1;
}

// Copies a ticket of the reply into a caller's buffer; false when it does not fit.
template <u32 LIMIT>
bool take_bytes(const Bytes<LIMIT> &ticket, void *out, int32_t capacity, uint32_t *size) {
    if (capacity < 0 || ticket.size > u32(capacity)) return false;
    if (ticket.size) memcpy(out, ticket.data, ticket.size);
    if (size) *size = ticket.size;
    return true;
}

} // namespace

uint64_t ISteamUser::GetSteamID() {
    return reply_value<u64>(*context, GetSteamIdRequest{});
}

bool ISteamUser::BLoggedOn() {
    return reply_value<u8>(*context, LoggedOnRequest{}) != 0;
}

HAuthTicket ISteamUser::GetAuthSessionTicket(void *ticket, int32_t capacity, uint32_t *size) {
    if (size) *size = 0;
    if (!ticket || capacity <= 0) return 0;
    Reply reply;
    AuthTicketReply answer;
    const AuthTicketRequest request{u32(capacity) < MAX_TICKET ? u32(capacity) : MAX_TICKET};
    if (!ask_op(*context, request, reply, answer) || !take_bytes(answer.ticket, ticket, capacity, size))
        return 0;
    return answer.handle;
}

void ISteamUser::CancelAuthTicket(HAuthTicket ticket) {
    send_op(*context, CancelAuthTicketRequest{ticket});
}

int32_t ISteamUser::BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id) {
    return begin_session(*context, ticket, size, steam_id);
}

void ISteamUser::EndAuthSession(uint64_t steam_id) {
    send_op(*context, EndAuthSessionRequest{steam_id});
}

SteamAPICall_t ISteamUser::RequestEncryptedAppTicket(void *data, int32_t size) {
    if (size < 0 || u32(size) > MAX_TICKET || (size && !data)) return 0;
    return reply_value<u64>(*context, RequestEncryptedTicketRequest{{data, u32(size)}});
}

bool ISteamUser::GetEncryptedAppTicket(void *ticket, int32_t capacity, uint32_t *size) {
    if (size) *size = 0;
    if (!ticket || capacity <= 0) return false;
    Reply reply;
    EncryptedTicketReply answer;
    return ask_op(*context, EncryptedTicketRequest{u32(capacity)}, reply, answer) &&
           take_bytes(answer.ticket, ticket, capacity, size) && answer.ok;
}

bool ISteamUser::GetUserDataFolder(char *buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return false;
    Reply reply;
    UserDataFolderReply answer;
    if (!ask_op(*context, UserDataFolderRequest{}, reply, answer)) return false;
    const size_t n = strlen(answer.folder.value);
    if (!answer.has || n >= size_t(capacity)) return false;
    memcpy(buffer, answer.folder.value, n + 1);
    return true;
}

uint64_t ISteamGameServer::GetSteamID() {
    return reply_value<u64>(*context, GetSteamIdRequest{});
}

int32_t ISteamGameServer::BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id) {
    return begin_session(*context, ticket, size, steam_id);
}

void ISteamGameServer::EndAuthSession(uint64_t steam_id) {
    send_op(*context, EndAuthSessionRequest{steam_id});
}
