#pragma once

#include "application/network/transport.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// Peers something still talks to; endpoints of the others are collected. Duplicates are harmless.
using PeerSet = Array<PeerId>;

// Decodes and dispatches one RPC: `body` is just after its type byte, `left` the bytes up to the
// end of the range. Returns the position after the message, or null when it is broken.
struct MessageHandler {
    const u8 *(*function)(void *context, PeerId sender, const u8 *body, u32 left);
    void *context;
};

// Object events (codes in GameObjectEvent) for the script: object id, code, the peer concerned.
struct ObjectEventHandler {
    void (*function)(void *context, u32 object_id, u32 event, PeerId peer);
    void *context;
};

enum GameObjectEvent : u32 {
    GAME_OBJECT_CREATED = 0,
    GAME_OBJECT_DESTROYED = 1,
    GAME_OBJECT_MIGRATED_TO_ME = 2,
    GAME_OBJECT_MIGRATED_AWAY = 3,
    GAME_OBJECT_SYNC_DONE = 4,
    GAME_SESSION_DISCONNECT = 5,
};

// What carries the network: the LAN client or an online service's client. The slot order is part of
// the interface.
class NetworkBackend {
public:
    virtual ~NetworkBackend() {}
    virtual Transport &transport() = 0;
    virtual PeerId peer_id() = 0;
    // The id that means "none".
    virtual PeerId invalid_peer_id() = 0;
    virtual void update(float dt, const MessageHandler &messages, const ObjectEventHandler &events) = 0;
    virtual bool fatal_error() = 0;
    virtual void add_peers_in_use(PeerSet &peers) = 0;
};

// Something the network object keeps, updates every frame and destroys at shutdown (lobbies and
// the like). Allocated from the network object's allocator.
class OwnedNetworkService {
public:
    virtual ~OwnedNetworkService() {}
    virtual void update(float dt) = 0;
    virtual void add_peers_in_use(PeerSet &peers) = 0;
};

} // namespace tarrowen
