#pragma once

#include "application/network/bit_stream.h"
#include "application/network/game_session_config.h"
#include "foundation/collection/hash_map.h"

namespace tarrowen {

// The first byte of every game-session message.
enum GameSessionPacketType : u8 {
    GAME_SESSION_MESSAGE = 0,
    GAME_SESSION_PEERS = 1,
    GAME_SESSION_KICKED_OUT = 2,
    GAME_SESSION_SHUTDOWN = 3,
    GAME_SESSION_LEAVE = 4,
    GAME_SESSION_CREATE_GAME_OBJECT = 5,
    GAME_SESSION_DESTROY_GAME_OBJECT = 6,
    GAME_SESSION_UPDATE_GAME_OBJECT = 7,
    GAME_SESSION_MIGRATE_GAME_OBJECT = 8,
    GAME_SESSION_PEER_CONNECTION_ERROR = 9,
    GAME_SESSION_INVALID = 250,
    GAME_SESSION_PING = 251,
    GAME_SESSION_PONG = 252,
    GAME_SESSION_NACK = 253,
    GAME_SESSION_RESEND = 254,
    GAME_SESSION_RESEND_BUFFER = 255,
};

// Game-object id -> object type index, filled while create messages are skipped so that later
// updates of the same ids can be skipped in star topology.
using GameObjectIdTypeMap = HashMap<u32, u32>;

// What a receiver's object table knows about an id: its object type index.
class GameObjectTypeTable {
public:
    virtual bool type_of(u32 id, u32 &type_index) const = 0;

protected:
    ~GameObjectTypeTable() = default;
};

// Bits that carry 0 .. value: 0 for 0, 1 for 1, 2 for 2 and 3, 3 for 4 to 7 ...
u32 bit_length(u32 value);

// Decodes one value into its unpacked form. A peer's ARRAY count above max_size sets the reader's
// error flag and writes nothing. STRING and unknown codes are fatal.
void unpack_parameter(void *destination, const NetworkConfig &config, const NetworkTypeDef &type,
                      BitReader &reader);
// Each listed value at its offset in the record, then aligns.
void unpack_fields(const NetworkConfig &config, const u32 *type_indices, u32 n, void *record,
                   BitReader &reader);

// Encodes one unpacked value, expected inside its type's range. STRING and unknown codes are fatal.
// Returns the bytes the value takes in a record (its `field_size`).
u32 pack_parameter(const NetworkConfig &config, const NetworkTypeDef &type, const void *value,
                   BitWriter &writer);
// Every field of the record in order, then flushes a pending byte.
void pack_fields(const NetworkConfig &config, const NetworkObjectDef &object, const void *record,
                 BitWriter &writer);

// The most bits `pack_parameter` can write for one value of the type, alignment before 64-bit
// values included. STRING and unknown codes count 0 (objects hold neither).
u64 max_packed_bits(const NetworkConfig &config, const NetworkTypeDef &type);

// Steps over one value; false for an unknown code, an unreadable or too large count, or a failed
// element.
bool skip_parameter(const NetworkConfig &config, const NetworkTypeDef &type, BitReader &reader);
// Skips the listed values (an object's fields, a message's arguments), aligns; true while the
// reader's error flag is clear.
bool skip_fields(const NetworkConfig &config, const u32 *type_indices, u32 n, BitReader &reader);
// The changed-field mask and the fields it names.
bool skip_changed_fields(const NetworkConfig &config, const NetworkObjectDef &object, BitReader &reader);

// The message index that opens an RPC body; an index past the message list sets the reader's error
// flag.
u32 read_message_index(BitReader &reader, const NetworkConfig &config);

// Message bodies after the type byte. An object type index past the configuration's list sets the
// reader's error flag.
bool skip_peers(BitReader &reader);
bool skip_create_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits,
                             GameObjectIdTypeMap *id_to_type);
bool skip_destroy_game_object(BitReader &reader);
bool skip_update_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits,
                             const GameObjectTypeTable *objects, const GameObjectIdTypeMap *id_to_type);
bool skip_migrate_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits);
bool skip_peer_connection_error(BitReader &reader);

} // namespace tarrowen

namespace tarrowen {

// The name of a message type in stream reports; null for the undefined codes 10 to 249.
const char *game_session_packet_name(u32 type);

} // namespace tarrowen
