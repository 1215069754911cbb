#pragma once

#include "application/network/network_backend.h"
#include "steam/network/password_key.h"
#include "steam/network/steam_server_data.h"
#include "steam/network/steam_server_lookup.h"

namespace tarrowen {

class ConnectionManager;
class SteamTransport;

// The client side of a dedicated server's reservation protocol: finds the server's account id by
// address and query port, asks it to reserve slots for a group (or joins directly), answers its
// password challenge on the asynchronous worker, then joins. Its messages travel reliably on
// channel 0 and are taken out of the datagram stream by a receive hook.
class SteamGameServerLobby : public OwnedNetworkService {
public:
    enum State : u32 { RESERVING = 0, RESERVED = 1, JOINING = 2, JOINED = 3, FAILED = 4 };
    enum Reason : u32 { NONE = 0, TIMEOUT = 1, SERVER_IS_FULL = 2, REJECTED = 3, INVALID = 4 };
    enum Step : u32 {
        LOOKUP = 0,
        SEND_RESERVE = 1,
        WAIT_ANSWER = 2,
        RESERVED_IDLE = 3,
        SEND_JOIN = 4,
        COMPUTE_CHALLENGE = 5,
        SEND_CHALLENGE_RESPONSE = 6,
        WAIT_JOIN = 7,
        FINISHED = 8,
    };
    static constexpr float DATA_INTERVAL = 30.0f;

    // A reservation for `peers` (at most 63 are kept), or with none a direct join. The key is
    // copied. A full hook table fails the lobby at once.
    SteamGameServerLobby(Allocator &allocator, ConnectionManager &manager, SteamTransport &transport,
                         u32 address, u16 query_port, const PasswordKey &key, const PeerId *peers,
                         u32 peer_count);
    ~SteamGameServerLobby() override;
    SteamGameServerLobby(const SteamGameServerLobby &) = delete;
    SteamGameServerLobby &operator=(const SteamGameServerLobby &) = delete;

    void update(float dt) override;
    // The server and its peers.
    void add_peers_in_use(PeerSet &peers) override;
    // From RESERVED only.
    bool join();
    void request_data();
    const char *rule(const char *key) const { return server_data.find(key); }

    // The receive hook: true consumes the datagram.
    static bool on_datagram(PeerId sender, const u8 *bytes, u32 size, void *lobby);

    Allocator *allocator;
    u32 state;
    u32 step;
    float step_time;
    SteamServerLookup server_lookup;
    u32 challenge_job;
    u8 challenge_job_pending;
    crypto::Bytes challenge_response;
    u32 fail_reason;
    ConnectionManager *connection_manager;
    SteamTransport *transport;
    PasswordKey password_key;
    u32 address;
    PeerId server_id;
    Array<PeerId> server_peers;
    Array<PeerId> reserve_peers;
    u8 auto_update_data;
    u8 hook_registered;
    u16 query_port;
    u16 connection_port;
    float data_countdown;
    SteamServerData server_data;
    char game_description[256];
    char server_name[64];
    char server_version[32];

private:
    bool handle(PeerId sender, const u8 *bytes, u32 size);
    void handle_reserving(const u8 *body, u32 size);
    void handle_joining(const u8 *body, u32 size);
    void handle_challenge(const u8 *body, u32 size);
    void handle_join_accepted(const u8 *body, u32 size);
    void handle_server_peers(const u8 *body, u32 size);
    void update_challenge();
    void go(u32 next_step);
    void fail(u32 reason);
    void fail_broken(u32 reason);
    void cancel_challenge_job();
    bool send_reserve();
    bool send_join();
    bool send_challenge_response();
};

} // namespace tarrowen
