#pragma once

#include "foundation/collection/array.h"
#include "foundation/network/network_address.h"

namespace tarrowen {

// Lobby datagram kinds; every multi-byte field is big-endian.
enum LanLobbyMessageKind : u8 {
    LAN_REQUEST_JOIN = 0,
    LAN_JOIN_REPLY = 1,
    LAN_LEAVE = 2,
    LAN_HOST_LEFT = 3,
    LAN_KICKED = 4,
    LAN_DISCOVER = 5,
    LAN_DISCOVER_REPLY = 6,
    LAN_MEMBERS = 7,
    LAN_MEMBERS_ACK = 8,
    LAN_LOBBY_DATA = 9,
    LAN_LOBBY_DATA_ACK = 10,
    LAN_MEMBER_DATA = 11,
    LAN_MEMBER_DATA_ACK = 12,
};

namespace lan_lobby {

enum : u32 {
    DATAGRAM_SIZE = 1200,
    CHUNK_SIZE = 1024,
    CHUNK_HEADER = 7,
    // A peer announces a block's total before sending it; more than this is a broken datagram, so
    // that one short datagram cannot make a receiver allocate gigabytes.
    MAX_BLOCK_SIZE = 64 * 1024,
};

// Key/value blocks: pairs "key\0value\0" one after the other.
// The pair whose key starts at `at`: where its value and its end are; false when the block is cut.
bool pair_at(const Array<u8> &block, u32 at, u32 &value, u32 &end);
const char *find(const Array<u8> &block, const char *key);
void remove(Array<u8> &block, const char *key);
// False when the key held that value already (nothing changed).
bool set(Array<u8> &block, const char *key, const char *value);
// 0 for an empty block.
u64 hash(const u8 *bytes, u32 size);
inline u64 hash(const Array<u8> &block) {
    return hash(block.begin(), block.size());
}

// Applies one chunk datagram (kind byte first) to the block; false when it is broken (the block may
// have taken the announced size).
bool receive_chunk(Array<u8> &block, const u8 *datagram, u32 size);

// "%i.%i.%i.%i:%i" of an address, in temporary text.
const char *address_text(const NetworkAddress &address);

inline u16 read_u16(const u8 *p) {
    return u16(p[0] << 8 | p[1]);
}
inline u32 read_u32(const u8 *p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}
inline u64 read_u64(const u8 *p) {
    return u64(read_u32(p)) << 32 | read_u32(p + 4);
}
inline void write_u16(u8 *p, u16 v) {
    p[0] = u8(v >> 8), p[1] = u8(v);
}
inline void write_u32(u8 *p, u32 v) {
    write_u16(p, u16(v >> 16)), write_u16(p + 2, u16(v));
}
inline void write_u64(u8 *p, u64 v) {
    write_u32(p, u32(v >> 32)), write_u32(p + 4, u32(v));
}

} // namespace lan_lobby

} // namespace tarrowen
