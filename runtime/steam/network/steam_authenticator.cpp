/*
 * Runs the ticket exchange with one peer as a small state machine. The update call sends the
 * ticket request, the peer's ticket arrives as a direct message and opens a session with Steam,
 * and Steam's callback later accepts or fails it. Answering the peer's own ticket request runs
 * beside this and does not depend on the state. Update must be called regularly, since it retries
 * failed sends and runs the grace timer. The destructor gives back the ticket and session still
 * held.
 */
#include "steam/network/steam_authenticator.h"

#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "steam/network/steam_log.h"
#include "steam/network/steam_transport.h"
#include "steamlo/steam_entry_points.h"

namespace tarrowen {

namespace {

const char *const AUTH_CHANNEL = "SteamAuthenticator";

// Being noreturn, this lets `state` end after its switch without a return value.
[[noreturn]] void missing_state(const char *function, u32 state) {
    error_handler::error(CRASH_KIND_FATAL, "runtime/steam/network/steam_authenticator", __LINE__, function,
                         "Missing authenticator state %d", int(state));
}

// Blocking calls into the service must not be taken for a hung frame loop.
struct WatchdogPause {
    WatchdogPause() { deadlock_detector::pause(); }
    ~WatchdogPause() { deadlock_detector::resume(); }
};

} // namespace

// Both callbacks lead to the same handler, one of them registered for the game server side. The
// own id comes from the game server interface if there is one, else from the user, and stays 0
// with neither. A peer accepted here is never sent a ticket request, but its own requests are
// still answered.
SteamAuthenticator::SteamAuthenticator(SteamTransport &transport_, PeerId peer_)
    : client_validation(this, &SteamAuthenticator::on_validate_result),
      game_server_validation(this, &SteamAuthenticator::on_validate_result, true), transport(&transport_),
      peer(peer_), internal_state(SEND_REQUEST), session_begun(0), ticket_send_pending(0), own_ticket(0),
      timer(0) {
    u64 own_id = 0;
    if (ISteamGameServer *server = SteamGameServer())
        own_id = server->GetSteamID();
    else if (ISteamUser *user = SteamUser())
        own_id = user->GetSteamID();
    if (steamlo::is_game_server_id(peer) || peer == own_id) {
        steam_logf(LOG_INFO, AUTH_CHANNEL, "No authentication of %llx is required %s", llx(peer),
                   peer == own_id ? "(self)" : "(game server)");
        internal_state = ACCEPTED;
    }
}

SteamAuthenticator::~SteamAuthenticator() {
    if (own_ticket) {
        steam_logf(LOG_INFO, AUTH_CHANNEL, "CancelAuthTicket %llx", llx(peer));
        if (ISteamUser *user = SteamUser()) user->CancelAuthTicket(own_ticket);
    }
    // The interface is chosen in the same order as for BeginAuthSession, so that the session ends
    // where it was begun.
    if (session_begun) {
        if (ISteamGameServer *server = SteamGameServer())
            server->EndAuthSession(peer);
        else if (ISteamUser *user = SteamUser())
            user->EndAuthSession(peer);
        steam_logf(LOG_INFO, AUTH_CHANNEL, "EndAuthSession %llx", llx(peer));
    }
}

u32 SteamAuthenticator::state() {
    switch (internal_state) {
    case SEND_REQUEST:
    case WAIT_TICKET:
    case VALIDATING:
    case FAILED_DELAYED:
        return PENDING;
    case ACCEPTED_RECENTLY:
    case ACCEPTED:
        return AUTHENTICATED;
    case REJECTED:
        return FAILED;
    }
    missing_state("tarrowen::SteamAuthenticator::state", internal_state);
}

void SteamAuthenticator::update(float dt) {
    if (internal_state == SEND_REQUEST) {
        const u8 request = MESSAGE_TICKET_REQUEST;
        // The state moves on only after a successful send; otherwise the next update tries again.
        if (transport->send_direct(peer, &request, 1)) {
            steam_logf(LOG_INFO, AUTH_CHANNEL, "Sent ticket request to %llx", llx(peer));
            internal_state = WAIT_TICKET;
        }
    } else if (internal_state == FAILED_DELAYED) {
        timer += dt;
        // The timer must pass the limit, not just reach it: with a dt of 0.5, 20 updates bring it
        // to 10.0 and the 21st rejects the peer.
        if (timer > GRACE_SECONDS) {
            steam_logf(LOG_INFO, AUTH_CHANNEL, "Kickout of %llx executed due to failed authentication",
                       llx(peer));
            internal_state = REJECTED;
        }
    } else if (internal_state == ACCEPTED_RECENTLY) {
        timer += dt;
        if (timer > GRACE_SECONDS) internal_state = ACCEPTED;
    }
    if (ticket_send_pending && send_ticket()) {
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Sent ticket to %llx", llx(peer));
        ticket_send_pending = 0;
    }
}

// Gets a ticket and sends it behind its type byte. On success `own_ticket` keeps the handle,
// because the ticket has to stay valid while the peer checks it; on failure it is 0 again.
bool SteamAuthenticator::send_ticket() {
    ISteamUser *user = SteamUser();
    if (!user) return false;
    u8 message[1 + MAX_TICKET_SIZE];
    message[0] = MESSAGE_TICKET;
    u32 size = 0;
    {
        WatchdogPause pause;
        own_ticket = user->GetAuthSessionTicket(message + 1, MAX_TICKET_SIZE, &size);
    }
    steam_logf(LOG_INFO, AUTH_CHANNEL, "GetAuthSessionTicket %llx", llx(peer));
    // No ticket is a failed send: a new one is asked for at the next update.
    if (!own_ticket || size > MAX_TICKET_SIZE) {
        own_ticket = 0;
        return false;
    }
    if (transport->send_direct(peer, message, 1 + size)) return true;
    // The next try asks for a new ticket, so the unsent one is cancelled rather than left open.
    user->CancelAuthTicket(own_ticket);
    steam_logf(LOG_INFO, AUTH_CHANNEL, "CancelAuthTicket %llx", llx(peer));
    own_ticket = 0;
    return false;
}

void SteamAuthenticator::on_direct_message(const u8 *bytes, u32 size) {
    if (size == 0) {
        steam_logf(LOG_ERROR, AUTH_CHANNEL, "Empty message from %llx", llx(peer));
        return;
    }
    switch (bytes[0]) {
    case MESSAGE_TICKET_REQUEST:
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Got ticket request from %llx", llx(peer));
        if (!send_ticket())
            ticket_send_pending = 1;
        else
            steam_logf(LOG_INFO, AUTH_CHANNEL, "Sent ticket to %llx", llx(peer));
        return;
    case MESSAGE_TICKET: {
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Got ticket from %llx", llx(peer));
        // Only the first ticket after a request counts. A repeated or unrequested one is dropped,
        // so no second session is begun for the peer.
        if (internal_state != WAIT_TICKET) return;
        i32 result = 1; // without an interface the ticket cannot be checked: refused
        {
            // The inner block ends the pause right after the service call, before any logging.
            WatchdogPause pause;
            if (ISteamGameServer *server = SteamGameServer())
                result = server->BeginAuthSession(bytes + 1, i32(size - 1), peer);
            else if (ISteamUser *user = SteamUser())
                result = user->BeginAuthSession(bytes + 1, i32(size - 1), peer);
        }
        steam_logf(LOG_INFO, AUTH_CHANNEL, "BeginAuthSession %llx", llx(peer));
        if (result != 0) {
            steam_logf(LOG_INFO, AUTH_CHANNEL,
                       "Steam refused to connect and authenticate %llx with response %u", llx(peer),
                       unsigned(result));
            internal_state = REJECTED;
            return;
        }
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Authenticating %llx", llx(peer));
        // Set only once Steam has taken the ticket, since the destructor ends a session on the
        // strength of this flag. Acceptance still waits for the callback.
        session_begun = 1;
        internal_state = VALIDATING;
        return;
    }
    default:
        steam_logf(LOG_ERROR, AUTH_CHANNEL, "Unknown message %u", unsigned(bytes[0]));
    }
}

void SteamAuthenticator::on_validate_result(ValidateAuthTicketResponse_t *response) {
    // The callback reports results for other peers too, so each authenticator picks out its own.
    if (response->steam_id != peer) return;
    steam_logf(LOG_INFO, AUTH_CHANNEL, "Steam validation for %llx with response %u", llx(peer),
               unsigned(response->response));
    if (internal_state > REJECTED)
        missing_state("tarrowen::SteamAuthenticator::on_validate_result", internal_state);
    if (response->response == 0) {
        // An OK counts only for a session this side began; a rejected peer stays out.
        if (!session_begun || internal_state == REJECTED) {
            steam_logf(LOG_INFO, AUTH_CHANNEL, "Ignored validation of %llx in state %u", llx(peer),
                       unsigned(internal_state));
            return;
        }
        // Also reached from FAILED_DELAYED, where a late OK cancels the pending kickout.
        // Restarting the timer gives the peer a full grace period in which failures are ignored.
        internal_state = ACCEPTED_RECENTLY;
        timer = 0;
        return;
    }
    // What a failure does depends on the time it comes. Before acceptance it starts the delay, and
    // a second failure does not restart the timer. Within 10 seconds after acceptance it is
    // ignored, and after that it rejects the peer at once.
    switch (internal_state) {
    case SEND_REQUEST:
    case WAIT_TICKET:
    case VALIDATING:
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Delaying kickout for %llx", llx(peer));
        internal_state = FAILED_DELAYED;
        timer = 0;
        return;
    case FAILED_DELAYED:
    case REJECTED:
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Ignored failed authentication of %llx in state %u", llx(peer),
                   unsigned(internal_state));
        return;
    case ACCEPTED_RECENTLY:
        steam_logf(LOG_INFO, AUTH_CHANNEL, "Ignoring error when already accepted");
        return;
    case ACCEPTED:
        steam_logf(LOG_INFO, AUTH_CHANNEL,
                   "Kickout of %llx executed immediately due to failed authentication", llx(peer));
        internal_state = REJECTED;
        return;
    }
}

} // namespace tarrowen
