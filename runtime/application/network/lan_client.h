#pragma once

#include "application/network/lan_lobby.h"
#include "application/network/lan_transport.h"

namespace tarrowen {

// Finds LAN lobbies: a broadcast discover on a port, then for 3 s the answers and their lobby data.
class LanLobbyBrowser {
public:
    struct Lobby {
        NetworkAddress address;
        Array<u8> data;
    };

    // With a bind address of 0 the socket takes its port at the first broadcast.
    explicit LanLobbyBrowser(u32 bind_address, const LanDatagramSink *sink = nullptr,
                             Allocator *parent = nullptr);
    ~LanLobbyBrowser();
    LanLobbyBrowser(const LanLobbyBrowser &) = delete;
    LanLobbyBrowser &operator=(const LanLobbyBrowser &) = delete;

    void refresh(u16 port);
    void update(float dt);
    bool is_refreshing() const { return refreshing != 0; }
    u32 num_lobbies() const { return lobbies.size(); }
    const Lobby &lobby(u32 i) const { return *lobbies[i]; }
    // One received datagram.
    void dispatch(const u8 *bytes, u32 size, const NetworkAddress &source);

    ChildAllocator allocator;
    Array<Lobby *> lobbies;
    u8 refreshing;
    float refresh_timer;
    u16 refresh_port; // lobbies answer from the port they listen on, the one the discover went to
    Socket socket;
    u8 buffer[1200];
    u8 send_failure_logged; // a failed discover is logged once per browser

private:
    void clear();
    void send(const u8 *bytes, u32 size, const NetworkAddress &to);
    LanDatagramSink _sink;
};

// The backend for local-network games: the LAN transport the sessions use, the machine's peer id
// and a lobby browser.
class LanClient : public NetworkBackend {
public:
    LanClient(u32 bind_address, u16 port, PeerId peer);

    Transport &transport() override { return lan_transport; }
    PeerId peer_id() override { return peer; }
    PeerId invalid_peer_id() override { return ~PeerId(0); }
    void update(float dt, const MessageHandler &, const ObjectEventHandler &) override { browser.update(dt); }
    bool fatal_error() override { return false; }
    void add_peers_in_use(PeerSet &) override {}

    // Counted from before the transport opens until after it closed.
    struct SocketUse {
        SocketUse();
        ~SocketUse();
    } socket_use;
    LanTransport lan_transport;
    LanLobbyBrowser browser;
    PeerId peer;
};

// Socket users of the process; Linux needs no start-up, so this is a count only.
u32 socket_users();

} // namespace tarrowen
