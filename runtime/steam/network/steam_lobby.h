#pragma once

#include "application/network/network_backend.h"
#include "foundation/memory/child_allocator.h"
#include "steamlo/steam_callbacks.h"

namespace tarrowen {

// One platform lobby this player created or joined. The network object updates it every frame,
// which tracks the members (logging who came and went), and keeps connections to every member.
class SteamLobby : public OwnedNetworkService {
public:
    enum State : u32 { CREATING = 0, JOINING = 1, JOINED = 2, FAILED = 3 };
    enum : u32 { MEMBER_READ_ATTEMPTS = 10 };

    // Creates a lobby of `type` for `max_members`.
    SteamLobby(Allocator &backing, i32 type, i32 max_members);
    // Joins the lobby `id`.
    SteamLobby(Allocator &backing, u64 id);
    ~SteamLobby() override;
    SteamLobby(const SteamLobby &) = delete;
    SteamLobby &operator=(const SteamLobby &) = delete;

    void update(float dt) override;
    void add_peers_in_use(PeerSet &peers) override { collect_peers(peers); }
    // FAILED: none; CREATING and JOINING: the own id; JOINED: every member the platform reports.
    void collect_peers(PeerSet &peers);

    SteamCallResult<SteamLobby, LobbyCreated_t> create_call;
    SteamCallResult<SteamLobby, LobbyEnter_t> join_call;
    ChildAllocator allocator;
    Array<PeerId> members; // at the last update, ascending
    u32 state;
    u64 lobby_id;
    PeerId own_id;

private:
    void on_created(LobbyCreated_t *result, bool io_failure);
    void on_entered(LobbyEnter_t *result, bool io_failure);
    void update_members();
    // The valid members in the platform's order, repeats dropped.
    void read_members(Array<PeerId> &out, u32 attempts);
};

} // namespace tarrowen
