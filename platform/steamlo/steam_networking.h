#pragma once
// Peer-to-peer datagrams between users, up to 1200 bytes, per channel.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

struct P2PSessionState_t {
    uint8_t connection_active;
    uint8_t m_eP2PSessionError; // steamlo::P2PError
    uint32_t remote_ip;
    uint16_t remote_port;
};

class ISteamNetworking {
public:
    explicit ISteamNetworking(steamlo::UserContext &context) : context(&context) {}
    // False for a size over 1200, a send type other than 0-2, a channel outside 0-255 or a full
    // queue at the receiver. A receiver that does not exist answers with 1203.
    bool SendP2PPacket(uint64_t remote, const void *data, uint32_t size, EP2PSend type, int32_t channel = 0);
    // The oldest datagram of the channel from an accepted sender that fits `capacity`; larger ones
    // on the way are dropped.
    bool ReadP2PPacket(void *destination, uint32_t capacity, uint32_t *size, uint64_t *remote,
                       int32_t channel = 0);
    bool AcceptP2PSessionWithUser(uint64_t remote);
    bool CloseP2PSessionWithUser(uint64_t remote);
    bool GetP2PSessionState(uint64_t remote, P2PSessionState_t *state);

private:
    steamlo::UserContext *context;
};
