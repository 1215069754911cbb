/*
 * Connects the network backend to the platform's callbacks. An update refreshes the transport's
 * networking interface first and runs the callbacks last, so both session handlers run from inside
 * update, after the transport has the current interface.
 */
#include "steam/network/steam_client.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "steam/network/steam_log.h"
#include "steamlo/steam_entry_points.h"

namespace tarrowen {

SteamClient::SteamClient()
    : session_request(this, &SteamClient::on_session_request),
      session_connect_fail(this, &SteamClient::on_session_connect_fail), own_id(0),
      lobby_browser(memory_globals::default_allocator()),
      server_browser(memory_globals::default_allocator()) {
    // The id is taken once, at construction; without a user interface it stays 0, which differs
    // from the all-ones value that invalid_peer_id returns.
    if (ISteamUser *user = SteamUser()) own_id = user->GetSteamID();
}

SteamClient::~SteamClient() {}

void SteamClient::update(float dt, const MessageHandler &, const ObjectEventHandler &) {
    steam_transport.set_networking(SteamNetworking());
    server_browser.update(dt);
    SteamAPI_RunCallbacks();
}

void SteamClient::on_session_request(P2PSessionRequest_t *request) {
    if (ISteamNetworking *networking = SteamNetworking())
        networking->AcceptP2PSessionWithUser(request->remote);
    steam_logf(LOG_INFO, "Steam", "Accepted session request from %llx", llx(request->remote));
}

void SteamClient::on_session_connect_fail(P2PSessionConnectFail_t *failure) {
    steam_logf(LOG_WARNING, "Steam", "Session connect failed %llx, error: %i", llx(failure->remote),
               int(failure->error));
}

} // namespace tarrowen
