// ISteamUser and ISteamGameServer: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

u64 own_id(UserContext &user) {
    Reply reply;
    Request r(OP_GET_STEAM_ID);
    if (!user.call(r, reply)) return 0;
    const u64 id = reply.fields.u64_();
    return reply.fields.done() ? id : 0;
}

int32_t begin_session(UserContext &user, const void *ticket, int32_t size, uint64_t steam_id) {
    if (!ticket || size < 0 || u32(size) > MAX_TICKET) return 1;
    Reply reply;
    Request r(OP_BEGIN_AUTH_SESSION);
    r.bytes(ticket, u32(size));
    r.u64_(steam_id);
    if (!user.call(r, reply)) return 1;
    const i32 result = reply.fields.i32_();
    return reply.fields.done() ? result : 1;
}

void end_session(UserContext &user, uint64_t steam_id) {
    Reply reply;
    Request r(OP_END_AUTH_SESSION);
    r.u64_(steam_id);
    user.call(r, reply);
}

// Copies a byte string of the reply into a caller's buffer; false when it does not fit.
bool take_bytes(WireReader &in, void *out, int32_t capacity, uint32_t *size) {
    u32 n;
    const u8 *bytes = in.bytes(MAX_REPLY, n);
    if (!in.done() || capacity < 0 || n > u32(capacity)) return false;
    if (n) memcpy(out, bytes, n);
    if (size) *size = n;
    return true;
}

} // namespace

uint64_t ISteamUser::GetSteamID() {
    return own_id(*context);
}

bool ISteamUser::BLoggedOn() {
    Reply reply;
    Request r(OP_LOGGED_ON);
    if (!context->call(r, reply)) return false;
    const u8 on = reply.fields.u8_();
    return reply.fields.done() && on;
}

HAuthTicket ISteamUser::GetAuthSessionTicket(void *ticket, int32_t capacity, uint32_t *size) {
    if (size) *size = 0;
    if (!ticket || capacity <= 0) return 0;
    Reply reply;
    Request r(OP_GET_AUTH_TICKET);
    r.u32_(u32(capacity) < MAX_TICKET ? u32(capacity) : MAX_TICKET);
    if (!context->call(r, reply)) return 0;
    const u32 handle = reply.fields.u32_();
    if (!take_bytes(reply.fields, ticket, capacity, size)) return 0;
    return handle;
}

void ISteamUser::CancelAuthTicket(HAuthTicket ticket) {
    Reply reply;
    Request r(OP_CANCEL_AUTH_TICKET);
    r.u32_(ticket);
    context->call(r, reply);
}

int32_t ISteamUser::BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id) {
    return begin_session(*context, ticket, size, steam_id);
}

void ISteamUser::EndAuthSession(uint64_t steam_id) {
    end_session(*context, steam_id);
}

SteamAPICall_t ISteamUser::RequestEncryptedAppTicket(void *data, int32_t size) {
    if (size < 0 || u32(size) > MAX_TICKET || (size && !data)) return 0;
    Reply reply;
    Request r(OP_REQUEST_ENCRYPTED_TICKET);
    r.bytes(data, u32(size));
    if (!context->call(r, reply)) return 0;
    const u64 call = reply.fields.u64_();
    return reply.fields.done() ? call : 0;
}

bool ISteamUser::GetEncryptedAppTicket(void *ticket, int32_t capacity, uint32_t *size) {
    if (size) *size = 0;
    if (!ticket || capacity <= 0) return false;
    Reply reply;
    Request r(OP_GET_ENCRYPTED_TICKET);
    r.u32_(u32(capacity));
    if (!context->call(r, reply)) return false;
    const bool ok = reply.fields.u8_() != 0;
    return take_bytes(reply.fields, ticket, capacity, size) && ok;
}

bool ISteamUser::GetUserDataFolder(char *buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return false;
    Reply reply;
    Request r(OP_GET_USER_DATA_FOLDER);
    if (!context->call(r, reply)) return false;
    const bool has = reply.fields.u8_() != 0;
    const char *folder = reply.fields.text(PATH_LIMIT);
    const size_t n = strlen(folder);
    if (!reply.fields.done() || !has || n >= size_t(capacity)) return false;
    memcpy(buffer, folder, n + 1);
    return true;
}

uint64_t ISteamGameServer::GetSteamID() {
    return own_id(*context);
}

int32_t ISteamGameServer::BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id) {
    return begin_session(*context, ticket, size, steam_id);
}

void ISteamGameServer::EndAuthSession(uint64_t steam_id) {
    end_session(*context, steam_id);
}
