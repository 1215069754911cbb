/*
 * Pings one game server and records its steam id when it answers. Starting moves the status to
 * connecting or failed, and the callbacks settle it; a running query is cancelled on close or
 * destruction, since the platform holds this object as the receiver.
 */
#include "steam/network/steam_server_lookup.h"

#include "steamlo/steam_entry_points.h"

namespace tarrowen {

namespace {
void cancel(HServerQuery query) {
    if (ISteamMatchmakingServers *servers = SteamMatchmakingServers()) servers->CancelServerQuery(query);
}
} // namespace

SteamServerLookup::~SteamServerLookup() {
    if (status == CONNECTING && query != HSERVERQUERY_INVALID) cancel(query);
}

void SteamServerLookup::start(u32 address, u16 port) {
    if (status == CONNECTING) cancel(query);
    ISteamMatchmakingServers *servers = SteamMatchmakingServers();
    query = servers ? servers->PingServer(address, port, this) : HSERVERQUERY_INVALID;
    status = query != HSERVERQUERY_INVALID ? CONNECTING : FAILED;
}

void SteamServerLookup::close() {
    if (status == CONNECTING && query != HSERVERQUERY_INVALID) cancel(query);
    // Forgetting the handle keeps a second close or the destructor from cancelling again.
    query = HSERVERQUERY_INVALID;
}

void SteamServerLookup::ServerResponded(SteamServerDetails &server) {
    found_id = server.steam_id;
    status = DONE;
}

void SteamServerLookup::ServerFailedToRespond() {
    status = FAILED;
}

} // namespace tarrowen
