#pragma once

#include "application/network/transport.h"

class ISteamNetworking;
struct P2PSessionState_t;

namespace tarrowen {

// Datagrams over the platform's peer-to-peer service, a peer being its 64-bit account id.
// Channel 0 carries connection datagrams (unreliable) and game-server lobby messages (reliable),
// channel 1 the authenticators' direct messages, 3 voice, 4 pings, 5 the opening packet. Until the
// owning client sets the networking interface nothing is sent and every operation answers false.
class SteamTransport : public Transport {
public:
    enum : u32 { RECEIVE_BUFFER_SIZE = 1200, MAX_RECEIVE_HOOKS = 10, MTU = 1200 };
    enum : i32 {
        CHANNEL_GAME = 0,
        CHANNEL_DIRECT = 1,
        CHANNEL_VOICE = 3,
        CHANNEL_PING = 4,
        CHANNEL_OPEN = 5
    };

    // Sees every channel-0 datagram; true consumes it.
    using HookFunction = bool (*)(PeerId sender, const u8 *bytes, u32 size, void *user_data);
    struct ReceiveHook {
        HookFunction function;
        void *user_data;
    };

    SteamTransport();

    bool can_talk_to(PeerId) override { return true; }
    bool send(PeerId peer, const u8 *bytes, u32 size) override;
    bool receive(const u8 *&bytes, u32 &size, PeerId &peer) override;
    void open_peer(PeerId peer) override;
    void remove_peer(PeerId peer) override;
    PacketAuthenticator *create_packet_authenticator(Allocator &allocator, PeerId peer) override;
    bool send_direct(PeerId peer, const u8 *bytes, u32 size) override;
    bool receive_direct(const u8 *&bytes, u32 &size, PeerId &peer) override;
    void set_send_buffer_size(u32) override {}
    u32 mtu() override { return MTU; }

    // False, with an error line, when all hooks are in use.
    bool add_receive_hook(HookFunction function, void *user_data);
    // Fatal when the pair is not registered. The last hook moves into the freed place.
    void remove_receive_hook(HookFunction function, void *user_data);

    // A reliable lobby message on channel 0; the service's answer.
    bool send_reliable(PeerId peer, const u8 *bytes, u32 size);
    // False without an interface or when the service has no session state for the peer.
    bool session_state(PeerId peer, P2PSessionState_t &state);
    void set_networking(ISteamNetworking *n) { networking = n; }

    u8 receive_buffer[RECEIVE_BUFFER_SIZE];
    ISteamNetworking *networking;
    ReceiveHook receive_hooks[MAX_RECEIVE_HOOKS];
    u32 hook_count;

private:
    bool read(i32 channel, u32 &size, PeerId &peer);
};

} // namespace tarrowen
