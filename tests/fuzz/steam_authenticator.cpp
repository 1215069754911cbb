// Arbitrary direct messages, validation answers and updates to a peer authenticator, with real
// tickets of the peer mixed in: it never reads outside a message, never lets a rejected peer back
// in, and gives its memory back.
#include "steam/network/steam_authenticator.h"
#include "foundation/memory/memory_globals.h"
#include "steam/network/steam_transport.h"
#include "steamlo/hooks.h"
#include "steamlo/steam_entry_points.h"
#include "steamlo/steamlo.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"

#include <vector>

using namespace tarrowen;

namespace {

steamlo::UserContext *player, *peer_user;
u64 server_id;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    steamlo::Client *client = steamlo::start_local();
    steamlo::hooks::NewUser u;
    u.persona = "player";
    player = client->open_user(steamlo::hooks::add_user(u));
    u.persona = "peer";
    peer_user = client->open_user(steamlo::hooks::add_user(u));
    u.type = steamlo::ACCOUNT_GAME_SERVER;
    server_id = steamlo::hooks::add_user(u);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static test::DroppedLog quiet;
    if (size < 1) return 0;
    logging::set_sink(&quiet);
    steamlo::set_current_user(player);
    // The peer's side drops what piled up, so the direct channel never fills across inputs.
    {
        steamlo::set_current_user(peer_user);
        u8 buffer[1200];
        u32 n;
        u64 from;
        while (SteamNetworking()->ReadP2PPacket(buffer, sizeof buffer, &n, &from, 1)) {
        }
        SteamNetworking()->AcceptP2PSessionWithUser(player->id);
        steamlo::set_current_user(player);
    }
    test::BoundedAllocator allocator(1u << 16);
    {
        SteamTransport transport;
        transport.set_networking(SteamNetworking());
        const PeerId peers[3] = {peer_user->id, server_id, player->id};
        const PeerId peer = peers[data[0] % 3];
        PacketAuthenticator *auth = transport.create_packet_authenticator(allocator, peer);
        auto *steam = static_cast<SteamAuthenticator *>(auth);
        bool rejected = false;
        // Records: [op][u8 length][bytes]. Op 0: a message; 1: a validation answer (bytes[0] the
        // code, bytes[1] bit 0 another id); 2: an update of bytes[0] / 8 seconds; 3: a real ticket.
        size_t at = 1;
        while (at + 2 <= size) {
            const u8 op = data[at] & 3;
            u32 n = data[at + 1];
            at += 2;
            if (n > size - at) n = u32(size - at);
            std::vector<u8> bytes(data + at, data + at + n);
            at += n;
            if (op == 0) {
                auth->on_direct_message(bytes.data(), n);
            } else if (op == 1) {
                ValidateAuthTicketResponse_t r = {peer, n ? i32(bytes[0]) : 0, peer};
                if (n > 1 && (bytes[1] & 1)) r.steam_id = peer + 1;
                steam->on_validate_result(&r);
            } else if (op == 2) {
                auth->update(n ? float(bytes[0]) / 8 : 0.0f);
            } else {
                std::vector<u8> ticket(1 + 1024);
                ticket[0] = SteamAuthenticator::MESSAGE_TICKET;
                u32 ticket_size = 0;
                steamlo::set_current_user(peer_user);
                SteamUser()->GetAuthSessionTicket(ticket.data() + 1, 1024, &ticket_size);
                steamlo::set_current_user(player);
                ticket.resize(1 + ticket_size);
                auth->on_direct_message(ticket.data(), u32(ticket.size()));
            }
            const u32 state = auth->state();
            if (rejected && state != PacketAuthenticator::FAILED) __builtin_trap();
            rejected = state == PacketAuthenticator::FAILED;
        }
        make_delete(allocator, auth);
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
