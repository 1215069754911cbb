/*
 * Follows one platform lobby from the asynchronous create or join call to leaving it. The
 * constructors start the call, and its result handler moves state to JOINED or FAILED. From then
 * on each update reads the member list again and compares it with the last one to log arrivals and
 * departures. The comparison relies on members being sorted and on read_members giving each id
 * once.
 */
#include "steam/network/steam_lobby.h"

#include "foundation/utility/log.h"
#include "steam/network/steam_id.h"
#include "steam/network/steam_log.h"
#include "steamlo/steam_entry_points.h"

#include <algorithm>

namespace tarrowen {

namespace {

PeerId local_id() {
    ISteamUser *user = SteamUser();
    return user ? user->GetSteamID() : 0;
}

// The array must be in ascending order, or the binary search can miss an id that is there.
bool has_peer(const Array<PeerId> &sorted, PeerId id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

} // namespace

SteamLobby::SteamLobby(Allocator &backing, i32 type, i32 max_members)
    : allocator("steam_lobby", backing), members(allocator), state(CREATING), lobby_id(0),
      own_id(local_id()) {
    ISteamMatchmaking *mm = SteamMatchmaking();
    create_call.set(mm ? mm->CreateLobby(type, max_members) : 0, this, &SteamLobby::on_created);
}

SteamLobby::SteamLobby(Allocator &backing, u64 id)
    : allocator("steam_lobby", backing), members(allocator), state(JOINING), lobby_id(id),
      own_id(local_id()) {
    ISteamMatchmaking *mm = SteamMatchmaking();
    join_call.set(mm ? mm->JoinLobby(id) : 0, this, &SteamLobby::on_entered);
}

SteamLobby::~SteamLobby() {
    if (state == JOINED)
        if (ISteamMatchmaking *mm = SteamMatchmaking()) mm->LeaveLobby(lobby_id);
    // The results call back into this object, so calls still under way are cancelled before it
    // goes.
    create_call.cancel();
    join_call.cancel();
}

void SteamLobby::on_created(LobbyCreated_t *result, bool io_failure) {
    if (result->result != 1 || io_failure) {
        steam_logf(LOG_ERROR, "SteamLobby", "Failed creating lobby %i", int(result->result));
        state = FAILED;
        return;
    }
    lobby_id = result->lobby;
    state = JOINED;
    update_members();
}

void SteamLobby::on_entered(LobbyEnter_t *result, bool io_failure) {
    if (result->response != 1 || io_failure) {
        steam_logf(LOG_ERROR, "SteamLobby", "Failed joining lobby %i", int(result->response));
        state = FAILED;
        return;
    }
    state = JOINED;
    update_members();
}

void SteamLobby::update(float) {
    update_members();
}

void SteamLobby::read_members(Array<PeerId> &out, u32 attempts) {
    out.clear();
    ISteamMatchmaking *mm = SteamMatchmaking();
    if (state != JOINED || !mm) return;
    // The list can change between the reads; take the first reading whose counts agree.
    for (u32 attempt = 0; attempt < attempts; ++attempt) {
        out.clear();
        const i32 n = mm->GetNumLobbyMembers(lobby_id);
        for (i32 i = 0; i < n; ++i)
            out.push_back(mm->GetLobbyMemberByIndex(lobby_id, i));
        // If the counts never agree, the last reading is used.
        if (mm->GetNumLobbyMembers(lobby_id) == n) break;
    }
    // Members come from other players: only valid ids, each once, reach the network's peers.
    u32 kept = 0;
    // Valid first occurrences are moved to the front in place: valid ids A, B, A leave A, B with
    // kept at 2, and the resize drops the rest.
    for (u32 i = 0; i < out.size(); ++i) {
        const PeerId id = out[i];
        bool repeated = false;
        for (u32 j = 0; j < kept && !repeated; ++j)
            repeated = out[j] == id;
        if (is_valid_steam_id(id) && !repeated) out[kept++] = id;
    }
    out.resize(kept);
}

void SteamLobby::update_members() {
    ISteamUser *user = SteamUser();
    if (state != JOINED || !user || !user->BLoggedOn()) return;
    Array<PeerId> old(allocator);
    // The swap leaves members empty for refilling and old in ascending order, as the sort below
    // left it.
    old.swap(members);
    Array<PeerId> read(allocator);
    read_members(read, MEMBER_READ_ATTEMPTS);
    ISteamFriends *friends = SteamFriends();
    for (PeerId id : read) {
        if (!has_peer(old, id)) {
            steam_logf(LOG_INFO, "SteamLobby", "Detected added member %llx", llx(id));
            if (id != own_id && friends) friends->SetPlayedWith(id);
        } else {
            // Ids still present are struck from old, so what remains has left. With old 1, 2, 3
            // and a reading of 3, 4, member 4 is logged as added and 1 and 2 as removed.
            old.erase(std::lower_bound(old.begin(), old.end(), id));
        }
        members.push_back(id);
    }
    std::sort(members.begin(), members.end());
    for (PeerId id : old)
        steam_logf(LOG_INFO, "SteamLobby", "Detected removed member %llx", llx(id));
}

void SteamLobby::collect_peers(PeerSet &peers) {
    if (state == FAILED) return;
    if (state != JOINED) {
        peers.push_back(own_id);
        return;
    }
    // Reads the platform's list afresh, in a single attempt, so the result can be newer than
    // members.
    Array<PeerId> read(allocator);
    read_members(read, 1);
    for (PeerId id : read)
        peers.push_back(id);
}

} // namespace tarrowen
