// Arbitrary datagrams to the game-server reservation client's receive hook, in every state, from
// the server, another peer and id 0, with updates between: every read stays inside its datagram,
// memory comes back, and what the client holds stays bounded.
#include "foundation/memory/memory_globals.h"
#include "steam/network/steam_game_server_lobby.h"
#include "steam/network/steam_transport.h"
#include "steamlo/hooks.h"
#include "steamlo/steamlo.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"
#include "support/network/recording_manager.h"

#include <vector>

using namespace tarrowen;
using Lobby = SteamGameServerLobby;

namespace {

steamlo::UserContext *player;
u64 server_id;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    steamlo::Client *client = steamlo::start_local();
    steamlo::hooks::NewUser u;
    u.persona = "player";
    player = client->open_user(steamlo::hooks::add_user(u));
    u.type = steamlo::ACCOUNT_GAME_SERVER;
    u.persona = "server";
    server_id = steamlo::hooks::add_user(u);
    // Nothing the client asks of the service may pile up across inputs.
    steamlo::hooks::withhold(*player, steamlo::INTERFACE_NETWORKING | steamlo::INTERFACE_MATCHMAKING |
                                          steamlo::INTERFACE_MATCHMAKING_SERVERS);
    steamlo::set_current_user(player);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static test::DroppedLog quiet;
    static test::RecordingManager *manager = new test::RecordingManager;
    if (size < 1) return 0;
    logging::set_sink(&quiet);
    manager->broken.clear();
    test::BoundedAllocator allocator(1u << 20);
    {
        SteamTransport transport;
        const u8 setup = data[0];
        const PeerId peers[2] = {server_id, 0x0110000100000042ull};
        PasswordKey key = {{nullptr, 0}, u8(setup >> 3 & 1)};
        if (setup & 16) key.bytes = {const_cast<u8 *>(data), 32 < size ? 32u : u32(size)};
        Lobby lobby(allocator, *manager, transport, 0x0A000001, 27016, key, peers, (setup & 32) ? 2 : 0);
        // Put the lobby in one of its states with the server known.
        static const u32 states[5][2] = {{Lobby::RESERVING, Lobby::WAIT_ANSWER},
                                         {Lobby::RESERVED, Lobby::RESERVED_IDLE},
                                         {Lobby::JOINING, Lobby::WAIT_JOIN},
                                         {Lobby::JOINED, Lobby::FINISHED},
                                         {Lobby::FAILED, Lobby::FINISHED}};
        lobby.state = states[(setup & 7) % 5][0];
        lobby.step = states[(setup & 7) % 5][1];
        lobby.server_id = server_id;
        lobby.auto_update_data = setup >> 6 & 1;
        // Records: [control][u16 length][bytes]; control: sender (2 bits), then an update.
        const PeerId senders[4] = {server_id, 0x0110000100000077ull, 0, server_id};
        size_t at = 1;
        while (at + 3 <= size) {
            const u8 control = data[at];
            u32 n = u32(data[at + 1]) << 8 | data[at + 2];
            at += 3;
            if (n > size - at) n = u32(size - at);
            if (n > SteamTransport::RECEIVE_BUFFER_SIZE) n = SteamTransport::RECEIVE_BUFFER_SIZE;
            // A datagram of exactly its size, so that a read past it is seen.
            std::vector<u8> datagram(data + at, data + at + n);
            Lobby::on_datagram(senders[control & 3], datagram.data(), n, &lobby);
            at += n;
            if (control & 4) lobby.update(float(control >> 3) * 0.5f);
            if (lobby.server_peers.size() > 150) __builtin_trap();
            if (lobby.state > Lobby::FAILED) __builtin_trap();
        }
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
