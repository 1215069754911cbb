#pragma once

#include "application/network/transport.h"

namespace tarrowen {

class GameObjectInterpolation;

enum : u32 {
    GAME_OBJECT_INVALID_ID = 0xFFFFFFFF,
    GAME_OBJECT_LOCAL_IDS = 1024, // per peer index
    GAME_OBJECT_IN_FLIGHT = 8,
    GAME_OBJECT_NO_STAMP = 0xFFFFFFFF,
    GAME_OBJECT_FREE_SLOT = 0xFFFFFFFF,
};

// Where one replicated object stands with one peer.
enum GameObjectPeerStatus : u32 {
    GAME_OBJECT_NOT_CREATED = 0,
    GAME_OBJECT_CREATE_SENT = 1,
    GAME_OBJECT_MIGRATE_SENT = 2,
    GAME_OBJECT_LIVE = 3,
};

// One peer's view of one object of the replicated list, kept by the sender.
struct GameObjectPeerState {
    u32 status; // GameObjectPeerStatus
    u32 creation_message;
    u32 migration_message;
    u32 acknowledged;                      // newest change counter the peer is known to hold
    float stale_since;                     // session clock
    u32 packet_ids[GAME_OBJECT_IN_FLIGHT]; // GAME_OBJECT_FREE_SLOT: free
    u32 packet_counters[GAME_OBJECT_IN_FLIGHT];
    float priority_multiplier;

    void reset() {
        *this = {};
        for (u32 &id : packet_ids)
            id = GAME_OBJECT_FREE_SLOT;
        priority_multiplier = 1.0f;
    }
};

// One object of the object table, own or a copy.
struct GameObjectRecord {
    u32 serial; // larger for records made later
    u32 type;
    PeerId owner;
    u32 data_size;
    u8 *fields;
    u32 change_counter;
    u32 field_counters[32];
    u32 last_update; // packet number of the newest applied update, GAME_OBJECT_NO_STAMP: none
    GameObjectInterpolation *interpolation;
    u8 in_interpolation_list;
    u16 revision;
};

inline u32 game_object_peer_index(u32 id) {
    return (id >> 10) & 63;
}
inline u32 game_object_local_id(u32 id) {
    return id & 1023;
}

} // namespace tarrowen
