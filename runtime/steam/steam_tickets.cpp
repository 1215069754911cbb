// Auth session tickets and the encrypted app ticket: asked of Steam, answered inside `update`,
// handed to scripts as hex text. Ticket bytes never reach the log.
#include "steam/steam_core_impl.h"

#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::steam {

namespace {

enum : i32 {
    RESULT_OK = 1,
    RESULT_NO_CONNECTION = 3,
    RESULT_LIMIT_EXCEEDED = 25,
    RESULT_DUPLICATE_REQUEST = 29,
};

} // namespace

u32 write_hex_text(const u8 *bytes, u32 size, char *out) {
    static const char digits[] = "0123456789ABCDEF";
    for (u32 i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * size] = 0;
    return 2 * size;
}

u32 SteamCoreImpl::retrieve_auth_session_ticket() {
    ISteamUser *user = SteamUser();
    u8 buffer[MAX_TICKET_SIZE] = {};
    u32 size = 0;
    const HAuthTicket handle = user ? user->GetAuthSessionTicket(buffer, MAX_TICKET_SIZE, &size) : 0;
    if (handle == 0) {
        logging::log(LOG_ERROR, STEAM_CHANNEL, "Failed to retrieve AuthSessionTicket");
        return 0;
    }
    if (size > MAX_TICKET_SIZE) size = MAX_TICKET_SIZE;
    AuthTicket ticket(steam_allocator);
    ticket.bytes.resize(size);
    if (size) memcpy(ticket.bytes.data(), buffer, size);
    ticket.handle = handle;
    auth_tickets.push_back(ticket);
    return handle;
}

void SteamCoreImpl::on_auth_ticket(GetAuthSessionTicketResponse_t *p) {
    if (p->ticket == 0) {
        logging::log(LOG_ERROR, STEAM_CHANNEL, "There was an error requesting the Auth Session Ticket.");
        return;
    }
    for (AuthTicket &t : auth_tickets)
        if (t.handle == p->ticket) {
            t.result = u32(p->result);
            return;
        }
}

u32 SteamCoreImpl::poll_auth_session_ticket(u32 handle, char *out) {
    u32 at = 0;
    while (at < auth_tickets.size() && !(auth_tickets[at].handle == handle && auth_tickets[at].result != 0))
        ++at;
    if (at == auth_tickets.size()) return 0;

    AuthTicket &ticket = auth_tickets[at];
    const u32 result = ticket.result;
    const u32 length =
        result == RESULT_OK ? write_hex_text(ticket.bytes.data(), ticket.bytes.size(), out) : 0;
    // The last record moves into the freed place.
    AuthTicket &last = auth_tickets.back();
    if (&ticket != &last) {
        ticket.bytes.swap(last.bytes);
        ticket.handle = last.handle;
        ticket.result = last.result;
    }
    auth_tickets.pop_back();
    if (result != RESULT_OK)
        logging::log(LOG_ERROR, STEAM_CHANNEL,
                     temp_printf("Failed to retrieve auth session ticket. err: 0x%x", result));
    return length;
}

void SteamCoreImpl::retrieve_encrypted_app_ticket() {
    ISteamUser *user = SteamUser();
    const SteamAPICall_t call = user ? user->RequestEncryptedAppTicket(nullptr, 0) : 0;
    // A pending request's answer is no longer wanted; `set` drops it.
    if (call)
        encrypted_ticket_call.set(call, this, &SteamCoreImpl::on_encrypted_ticket);
    else
        encrypted_ticket_call.cancel();
}

void SteamCoreImpl::on_encrypted_ticket(EncryptedAppTicketResponse_t *p, bool io_failure) {
    if (io_failure) {
        logging::log(LOG_INFO, STEAM_CHANNEL,
                     "There has been an IO Failure when requesting the Encrypted App Ticket.");
        return;
    }
    switch (p->result) {
    case RESULT_OK: {
        ISteamUser *user = SteamUser();
        u32 size = encrypted_ticket_size;
        u8 buffer[MAX_TICKET_SIZE];
        if (user && user->GetEncryptedAppTicket(buffer, MAX_TICKET_SIZE, &size) && size <= MAX_TICKET_SIZE) {
            memcpy(encrypted_ticket, buffer, size);
            encrypted_ticket_size = size;
            logging::log(LOG_INFO, STEAM_CHANNEL,
                         temp_printf("Got the encrypted app ticket (%u bytes).", size));
        } else {
            logging::log(LOG_INFO, STEAM_CHANNEL, "GetEncryptedAppTicket failed.\n");
        }
        break;
    }
    case RESULT_NO_CONNECTION:
        logging::log(LOG_INFO, STEAM_CHANNEL,
                     "Calling RequestEncryptedAppTicket while not connected to steam results in this error.");
        break;
    case RESULT_LIMIT_EXCEEDED:
        logging::log(LOG_INFO, STEAM_CHANNEL,
                     "Calling RequestEncryptedAppTicket more than once per minute returns this error.");
        break;
    case RESULT_DUPLICATE_REQUEST:
        logging::log(LOG_INFO, STEAM_CHANNEL,
                     "Calling RequestEncryptedAppTicket while there is already a pending request results in "
                     "this error.");
        break;
    default:
        break;
    }
}

u32 SteamCoreImpl::poll_encrypted_app_ticket(char *out) {
    if (encrypted_ticket_size == 0) return 0;
    return write_hex_text(encrypted_ticket, encrypted_ticket_size, out);
}

} // namespace tarrowen::steam
