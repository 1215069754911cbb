/*
 * Moves datagrams over Steam's peer-to-peer service, with channel numbers keeping the kinds of
 * traffic apart. Both receive paths go through `read` into the one `receive_buffer`, so the bytes
 * they hand out last only until the next read on either channel. `receive` offers each datagram to
 * the registered hooks and returns the first one that no hook consumed.
 */
#include "steam/network/steam_transport.h"

#include "foundation/memory/allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "steam/network/steam_authenticator.h"
#include "steam/network/steam_log.h"
#include "steamlo/steam_networking.h"

namespace tarrowen {

namespace {
const char *const TRANSPORT_CHANNEL = "SteamTransport";
}

SteamTransport::SteamTransport() : receive_buffer{}, networking(nullptr), receive_hooks{}, hook_count(0) {}

// True means the datagram was handed over, not that it arrived. A peer without session state
// passes the check, because sending is what opens a session.
bool SteamTransport::send(PeerId peer, const u8 *bytes, u32 size) {
    if (!networking) return false;
    P2PSessionState_t state;
    if (networking->GetP2PSessionState(peer, &state) && state.m_eP2PSessionError != 0) {
        steam_logf(LOG_INFO, TRANSPORT_CHANNEL, "Session state error: %u",
                   unsigned(state.m_eP2PSessionError));
        return false;
    }
    // A refused send counts as a lost datagram: the connection resends.
    networking->SendP2PPacket(peer, bytes, size, k_EP2PSendUnreliable, CHANNEL_GAME);
    return true;
}

bool SteamTransport::read(i32 channel, u32 &size, PeerId &peer) {
    if (!networking) return false;
    // An oversized packet is dropped and the next one tried, so the loop ends with a datagram that
    // fits or when the service has nothing more to give.
    for (;;) {
        u32 n = 0;
        u64 from = 0;
        if (!networking->ReadP2PPacket(receive_buffer, RECEIVE_BUFFER_SIZE, &n, &from, channel)) return false;
        // The buffer is all a reader may look at, whatever size the service claims.
        if (n > RECEIVE_BUFFER_SIZE) continue;
        size = n;
        peer = from;
        return true;
    }
}

bool SteamTransport::receive(const u8 *&bytes, u32 &size, PeerId &peer) {
    u32 n;
    PeerId from;
    while (read(CHANNEL_GAME, n, from)) {
        bool consumed = false;
        // Every hook sees the datagram, also after one consumed it.
        for (u32 i = 0; i < hook_count; ++i)
            consumed |= receive_hooks[i].function(from, receive_buffer, n, receive_hooks[i].user_data);
        if (consumed) continue;
        bytes = receive_buffer;
        size = n;
        peer = from;
        return true;
    }
    return false;
}

// Sending is what makes Steam set up a session, so one zero byte goes out on a channel of its own,
// where it cannot be taken for a connection datagram.
void SteamTransport::open_peer(PeerId peer) {
    if (!networking) return;
    const u8 opening = 0;
    networking->SendP2PPacket(peer, &opening, 1, k_EP2PSendUnreliable, CHANNEL_OPEN);
}

void SteamTransport::remove_peer(PeerId peer) {
    if (networking) networking->CloseP2PSessionWithUser(peer);
}

PacketAuthenticator *SteamTransport::create_packet_authenticator(Allocator &allocator, PeerId peer) {
    void *p = allocator.allocate(sizeof(SteamAuthenticator), alignof(SteamAuthenticator)).pointer;
    if (!p) return nullptr;
    return new (p) SteamAuthenticator(*this, peer);
}

// Unlike `send`, this reports the service's refusal, so the caller can tell that the message was
// not queued.
bool SteamTransport::send_direct(PeerId peer, const u8 *bytes, u32 size) {
    return networking && networking->SendP2PPacket(peer, bytes, size, k_EP2PSendReliable, CHANNEL_DIRECT);
}

bool SteamTransport::receive_direct(const u8 *&bytes, u32 &size, PeerId &peer) {
    if (!read(CHANNEL_DIRECT, size, peer)) return false;
    bytes = receive_buffer;
    return true;
}

bool SteamTransport::send_reliable(PeerId peer, const u8 *bytes, u32 size) {
    return networking && networking->SendP2PPacket(peer, bytes, size, k_EP2PSendReliable, CHANNEL_GAME);
}

bool SteamTransport::session_state(PeerId peer, P2PSessionState_t &state) {
    return networking && networking->GetP2PSessionState(peer, &state);
}

bool SteamTransport::add_receive_hook(HookFunction function, void *user_data) {
    if (hook_count == MAX_RECEIVE_HOOKS) {
        steam_logf(LOG_ERROR, TRANSPORT_CHANNEL, "All %u receive hooks are in use",
                   unsigned(MAX_RECEIVE_HOOKS));
        return false;
    }
    // Pairs are not compared with those already present: one added twice is called twice for each
    // datagram and needs two removals.
    receive_hooks[hook_count++] = {function, user_data};
    return true;
}

void SteamTransport::remove_receive_hook(HookFunction function, void *user_data) {
    for (u32 i = 0; i < hook_count; ++i) {
        if (receive_hooks[i].function != function || receive_hooks[i].user_data != user_data) continue;
        // Hook order is not kept: removing A from A, B, C leaves C, B. Removing the last hook
        // copies it onto itself and shortens the count.
        receive_hooks[i] = receive_hooks[--hook_count];
        return;
    }
    error_handler::error(CRASH_KIND_FATAL, "runtime/steam/network/steam_transport", __LINE__,
                         "tarrowen::SteamTransport::remove_receive_hook", "Receive hook not found");
}

} // namespace tarrowen
