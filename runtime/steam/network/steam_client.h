#pragma once

#include "application/network/network_backend.h"
#include "steam/network/steam_lobby_browser.h"
#include "steam/network/steam_server_browser.h"
#include "steam/network/steam_transport.h"
#include "steamlo/steam_callbacks.h"

namespace tarrowen {

// The network backend of games played over the platform: its peer-to-peer transport and the
// local user's id. Its update hands the transport the current networking interface and runs the
// service's callbacks. Peer-to-peer sessions are accepted at once; the authenticators decide
// whether a peer's data counts.
class SteamClient : public NetworkBackend {
public:
    SteamClient();
    ~SteamClient() override;
    SteamClient(const SteamClient &) = delete;
    SteamClient &operator=(const SteamClient &) = delete;

    Transport &transport() override { return steam_transport; }
    PeerId peer_id() override { return own_id; }
    PeerId invalid_peer_id() override { return ~PeerId(0); }
    void update(float dt, const MessageHandler &messages, const ObjectEventHandler &events) override;
    bool fatal_error() override { return false; }
    void add_peers_in_use(PeerSet &) override {}

    void on_session_request(P2PSessionRequest_t *request);
    void on_session_connect_fail(P2PSessionConnectFail_t *failure);

    SteamCallback<SteamClient, P2PSessionRequest_t> session_request;
    SteamCallback<SteamClient, P2PSessionConnectFail_t> session_connect_fail;
    SteamTransport steam_transport;
    PeerId own_id;
    SteamLobbyBrowser lobby_browser;
    SteamServerBrowser server_browser;
};

} // namespace tarrowen
