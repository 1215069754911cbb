#pragma once

#include "foundation/types.h"
#include "steamlo/steam_matchmaking.h"

namespace tarrowen {

// Finds the account id of the game server at an IPv4 address and query port.
class SteamServerLookup final : public ISteamMatchmakingPingResponse {
public:
    enum Status : u32 { IDLE = 0, CONNECTING = 1, DONE = 2, FAILED = 3 };

    SteamServerLookup() : status(IDLE), query(HSERVERQUERY_INVALID), found_id(0) {}
    ~SteamServerLookup();
    SteamServerLookup(const SteamServerLookup &) = delete;
    SteamServerLookup &operator=(const SteamServerLookup &) = delete;

    void start(u32 address, u16 port);
    // Cancels a running query; the status stays as it was.
    void close();
    void ServerResponded(SteamServerDetails &server) override;
    void ServerFailedToRespond() override;

    u32 status;
    HServerQuery query;
    u64 found_id;
};

} // namespace tarrowen
