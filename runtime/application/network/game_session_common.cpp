/*
 * Converts values between flat records in memory and the bit stream of session messages, and steps
 * over whole messages without storing their values, all driven by the type definitions in
 * NetworkConfig. For each type handled, pack_value, unpack_value and skip_parameter have to agree
 * bit for bit, and max_packed_bits has to stay an upper bound on what packing writes; a change to
 * one encoding therefore touches all four. Broken input is marked in reader.error, which nothing
 * here clears, so callers can test it after a run of reads. Skipping a creation can record the
 * object's type, which a later update may need before its length can be worked out.
 */
#include "application/network/game_session_common.h"

#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"

#include <cstring>

namespace tarrowen {

namespace {

// Copies bytes instead of casting the pointer, because fields lie back to back in a record: a
// UINT64 after a BOOL starts at offset 4, where a direct 8-byte access would not be aligned.
template <typename T> T load_value(const void *p) {
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}

// T decides how many bytes are written, so the argument's type must match the slot. BOOL names u32
// explicitly to fill its four bytes.
template <typename T> void store_value(void *p, T v) {
    memcpy(p, &v, sizeof(T));
}

// Reads and drops n bits, n may exceed 32.
void skip_bits(BitReader &reader, u32 n) {
    // Takes at most 32 bits per read: 75 bits go as 32, 32 and 11. Zero reads nothing.
    while (n) {
        const u32 k = n < 32 ? n : 32;
        reader.read_bits(k);
        n -= k;
    }
}

// Bits a quaternion really takes: two, plus three equal shares of the rest, with the remainder
// dropped. 32 gives 2 + 3 * 10 = 32, but 31 gives 2 + 3 * 9 = 29. The subtraction is unsigned, so
// bits must be at least 2.
u32 quaternion_bits(u32 bits) {
    return 2 + 3 * ((bits - 2) / 3);
}

// A received element count: above max_size the message is broken.
bool read_array_count(const NetworkTypeDef &type, BitReader &reader, u32 &count) {
    // The field is just wide enough for max_size, so it can also hold larger numbers: with a
    // max_size of 5 it has 3 bits, and a received 6 or 7 is rejected below.
    count = reader.read_bits(bit_length(u32(type.max_size())));
    if (count > u32(type.max_size())) reader.error = 1;
    return !reader.error;
}

// A received object type index: past the list the message is broken.
bool read_object_type(BitReader &reader, const NetworkConfig &config, u32 object_type_bits, u32 &type) {
    type = reader.read_bits(object_type_bits);
    // Callers subscript config.objects with this index, so it is checked here, before any of them
    // can use it.
    if (type >= config.objects.size()) reader.error = 1;
    return !reader.error;
}

} // namespace

// Bits needed to write any number from 0 to value: 0 gives 0, 5 gives 3 and 8 gives 4. An array of
// up to 8 elements thus needs a 4-bit count, since 0 to 8 are nine cases.
u32 bit_length(u32 value) {
    u32 bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

namespace {

// Decodes one value and returns its unpacked size, so that a record's walk needs no size lookup
// per field.
u32 unpack_value(void *destination, const NetworkConfig &config, const NetworkTypeDef &type,
                 BitReader &reader) {
    float v[4];
    switch (type.type) {
    case BOOL:
        store_value<u32>(destination, reader.read_bits(1));
        return 4;
    case INT:
        // The stream carries the distance from the minimum. Unsigned addition wraps, so negative
        // minimums work: with a minimum of -10, a received 7 becomes -3.
        store_value<i32>(destination, i32(reader.read_bits(type.bits) + u32(type.int_min())));
        return 4;
    case FLOAT:
        store_value(destination,
                    reader.read_quantized_float(QuantizedRange(type.min(), type.max(), type.bits)));
        return 4;
    case VECTOR3: {
        const QuantizedRange range(type.min(), type.max(), type.bits);
        // The joint read is used only when the pair fits 32 bits, so up to 16 bits per component,
        // and the stream still holds all three. Near the end of the data the components are read
        // one at a time instead.
        if (2 * range.bits <= 32 && reader.holds(3 * range.bits)) {
            // x and y in one read (least significant bits first), as two reads would give them.
            const u32 pair = reader.read_bits(2 * range.bits), mask = bit_stream::low_mask(range.bits);
            v[0] = range.dequantize(pair & mask);
            v[1] = range.dequantize((pair >> range.bits) & mask);
            v[2] = reader.read_quantized_float(range);
        } else {
            for (u32 i = 0; i < 3; ++i)
                v[i] = reader.read_quantized_float(range);
        }
        memcpy(destination, v, 12);
        return 12;
    }
    case PURE:
        store_value(destination, reader.read_pure_float(type.bits, type.exp_bits()));
        return 4;
    case VECTOR3PURE:
        for (u32 i = 0; i < 3; ++i)
            v[i] = reader.read_pure_float(type.bits, type.exp_bits());
        memcpy(destination, v, 12);
        return 12;
    case QUATERNION:
        reader.read_quaternion(v, type.bits);
        memcpy(destination, v, 16);
        return 16;
    case RESOURCE_ID:
    case UINT64: {
        u64 value;
        reader.read_u64(&value);
        store_value(destination, value);
        return 8;
    }
    case ARRAY: {
        // The full size is worked out first because it is returned even when the count is broken;
        // the caller's walk then stays on the record's field boundaries.
        const u32 whole = field_size(config, type);
        u32 count;
        if (!read_array_count(type, reader, count)) return whole;
        store_value(destination, count);
        const NetworkTypeDef &element = config.types[type.element()];
        u8 *slot = static_cast<u8 *>(destination) + 4;
        // Only count elements are in the stream. Slots past them keep whatever the record held
        // before, so readers of the record must go by the stored count.
        for (u32 i = 0; i < count; ++i)
            slot += unpack_value(slot, config, element, reader);
        return whole;
    }
    default:
        TW_ERROR("Unknown parameter type");
        return 0;
    }
}

// Encodes one value and returns its unpacked size.
u32 pack_value(const NetworkConfig &config, const NetworkTypeDef &type, const void *value,
               BitWriter &writer) {
    float v[4];
    switch (type.type) {
    case BOOL:
        // Only the first of the slot's four bytes is tested; the other three do not affect what is
        // sent.
        writer.write_bits(load_value<u8>(value) != 0, 1);
        return 4;
    case INT:
        // The inverse of the read in unpack_value: -3 with a minimum of -10 is sent as 7. The
        // value is not clamped here, so it must already lie in the type's range.
        writer.write_bits(u32(load_value<i32>(value)) - u32(type.int_min()), type.bits);
        return 4;
    case FLOAT:
        writer.write_quantized_float(load_value<float>(value),
                                     QuantizedRange(type.min(), type.max(), type.bits));
        return 4;
    case VECTOR3: {
        // The three divisions first, so that they overlap instead of waiting on each write.
        const QuantizedRange range(type.min(), type.max(), type.bits);
        memcpy(v, value, 12);
        u32 raw[3];
        for (u32 i = 0; i < 3; ++i)
            raw[i] = range.quantize(v[i]);
        if (2 * range.bits <= 32) {
            // x and y in one write of the same bits: each raw value fits its field.
            writer.write_bits(raw[0] | raw[1] << range.bits, 2 * range.bits);
            writer.write_bits(raw[2], range.bits);
        } else {
            for (u32 r : raw)
                writer.write_bits(r, range.bits);
        }
        return 12;
    }
    case PURE:
        writer.write_pure_float(load_value<float>(value), type.bits, type.exp_bits());
        return 4;
    case VECTOR3PURE:
        memcpy(v, value, 12);
        for (u32 i = 0; i < 3; ++i)
            writer.write_pure_float(v[i], type.bits, type.exp_bits());
        return 12;
    case QUATERNION:
        memcpy(v, value, 16);
        writer.write_quaternion(v, type.bits);
        return 16;
    case RESOURCE_ID:
    case UINT64:
        // The eight bytes are written after a flush, so these types can cost padding that depends
        // on where the writer stood. max_packed_bits allows for it.
        writer.flush();
        writer.write_u64(load_value<u64>(value));
        return 8;
    case ARRAY: {
        // The record is local, but a count above max_size would read past its slots.
        u32 count = load_value<u32>(value);
        if (count > u32(type.max_size())) count = u32(type.max_size());
        writer.write_bits(count, bit_length(u32(type.max_size())));
        const NetworkTypeDef &element = config.types[type.element()];
        const u8 *slot = static_cast<const u8 *>(value) + 4;
        for (u32 i = 0; i < count; ++i)
            slot += pack_value(config, element, slot, writer);
        // The whole array's size, not just the part sent, so that the next field is found behind
        // the unused slots.
        return field_size(config, type);
    }
    default:
        TW_ERROR("Unknown parameter type");
        return 0;
    }
}

} // namespace

// Does not align the reader afterwards, so parameters can follow one another within a byte. The
// caller aligns once the last one is read.
void unpack_parameter(void *destination, const NetworkConfig &config, const NetworkTypeDef &type,
                      BitReader &reader) {
    unpack_value(destination, config, type, reader);
}

// Each field's offset is the sum of the sizes before it: BOOL, VECTOR3 and UINT64 land at 0, 4 and
// 16. Nothing is returned, so the caller must test reader.error before relying on the record.
void unpack_fields(const NetworkConfig &config, const u32 *type_indices, u32 n, void *record,
                   BitReader &reader) {
    u8 *at = static_cast<u8 *>(record);
    for (u32 i = 0; i < n; ++i)
        at += unpack_value(at, config, config.types[type_indices[i]], reader);
    reader.align();
}

// Returns the unpacked size, by which a caller can step to the next value. Any final flush is left
// to the caller, unlike in pack_fields.
u32 pack_parameter(const NetworkConfig &config, const NetworkTypeDef &type, const void *value,
                   BitWriter &writer) {
    return pack_value(config, type, value, writer);
}

// Fields go out in definition order, with no tags or sizes between them, so both ends need the
// same object definition. The closing flush is matched by the align in unpack_fields and
// skip_fields.
void pack_fields(const NetworkConfig &config, const NetworkObjectDef &object, const void *record,
                 BitWriter &writer) {
    const u8 *at = static_cast<const u8 *>(record);
    for (u32 i = 0; i < object.field_count; ++i)
        at += pack_value(config, config.types[object.fields[i]], at, writer);
    writer.flush();
}

u64 max_packed_bits(const NetworkConfig &config, const NetworkTypeDef &type) {
    switch (type.type) {
    case BOOL:
        return 1;
    case INT:
    case FLOAT:
    case PURE:
        return type.bits;
    case VECTOR3:
    case VECTOR3PURE:
        return 3 * u64(type.bits);
    case QUATERNION:
        return quaternion_bits(type.bits);
    case RESOURCE_ID:
    case UINT64:
        // 64 bits of value plus up to 7 of padding from the flush before it.
        return 7 + 64;
    case ARRAY:
        // Counts a full array: five BOOLs at most take 3 bits of count and 5 of values, 8 in all.
        // The product is formed in 64 bits so that large arrays do not wrap.
        return bit_length(u32(type.max_size())) +
               u64(u32(type.max_size())) * max_packed_bits(config, config.types[type.element()]);
    default:
        return 0;
    }
}

bool skip_parameter(const NetworkConfig &config, const NetworkTypeDef &type, BitReader &reader) {
    switch (type.type) {
    case BOOL:
        reader.read_bits(1);
        return true;
    case INT:
    case FLOAT:
    case PURE:
        skip_bits(reader, type.bits);
        return true;
    case VECTOR3:
    case VECTOR3PURE:
        skip_bits(reader, 3 * u32(type.bits));
        return true;
    case QUATERNION:
        skip_bits(reader, quaternion_bits(type.bits));
        return true;
    case RESOURCE_ID:
    case UINT64:
        reader.skip_bytes(8);
        return true;
    case STRING: {
        const u32 length = reader.read_bits(9);
        // The length means nothing after a failed read, so it must not be used to move the reader.
        if (reader.error) return false;
        reader.skip_bytes(length);
        return !reader.error;
    }
    case ARRAY: {
        u32 count;
        if (!read_array_count(type, reader, count)) return false;
        const NetworkTypeDef &element = config.types[type.element()];
        // Elements can be arrays themselves, hence the recursion. The first failure ends the walk,
        // which keeps a large count on a short stream from looping on.
        for (u32 i = 0; i < count; ++i)
            if (!skip_parameter(config, element, reader)) return false;
        return true;
    }
    default:
        return false;
    }
}

bool skip_fields(const NetworkConfig &config, const u32 *type_indices, u32 n, BitReader &reader) {
    for (u32 i = 0; i < n; ++i)
        if (!skip_parameter(config, config.types[type_indices[i]], reader)) break;
    // Done after a failure too; the result depends on reader.error alone.
    reader.align();
    return !reader.error;
}

bool skip_changed_fields(const NetworkConfig &config, const NetworkObjectDef &object, BitReader &reader) {
    // One bit per field, lowest first, and only fields whose bit is set follow. With four fields
    // and a mask of 0101, fields 0 and 2 are skipped over. The mask's width is the field count, so
    // the object's type must be known before anything can be read.
    const u64 mask = reader.read_bits64(object.field_count);
    for (u32 i = 0; i < object.field_count && !reader.error; ++i)
        if ((mask >> i) & 1)
            if (!skip_parameter(config, config.types[object.fields[i]], reader)) break;
    reader.align();
    return !reader.error;
}

// The index is returned even when it is out of range; callers must look at reader.error before
// subscripting config.messages with it.
u32 read_message_index(BitReader &reader, const NetworkConfig &config) {
    const u32 index = reader.read_bits(config.message_id_bits);
    if (index >= config.messages.size()) reader.error = 1;
    return index;
}

// From a byte boundary, the header's 16 + 6 bits align to 3 bytes, and each entry's 8 bytes and 6
// bits to 9. Three peers therefore take 3 + 27 = 30 bytes.
bool skip_peers(BitReader &reader) {
    reader.read_bits(16);
    const u32 peers = reader.read_bits(6);
    reader.align();
    for (u32 i = 0; i < peers && !reader.error; ++i) {
        reader.skip_bytes(8);
        reader.read_bits(6);
        reader.align();
    }
    if (!reader.error) return true;
    logging::log(LOG_INFO, "GameSessionCommon", "Failed to skip peers message because it is broken");
    return false;
}

bool skip_create_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits,
                             GameObjectIdTypeMap *id_to_type) {
    u32 type;
    if (!read_object_type(reader, config, object_type_bits, type)) return false;
    const u32 id = reader.read_bits(16);
    reader.skip_bytes(8);
    reader.skip_bytes(2);
    const NetworkObjectDef &object = config.objects[type];
    if (!skip_fields(config, object.fields, object.field_count, reader)) return false;
    // Recorded only once the whole message has been walked, so a broken creation leaves no entry.
    // An id that is used again takes the newer type. A null map just means nothing is remembered.
    if (id_to_type) (*id_to_type)[id] = type;
    return true;
}

bool skip_destroy_game_object(BitReader &reader) {
    reader.read_bits(16);
    reader.skip_bytes(2);
    return !reader.error;
}

// Can return false without setting reader.error, when the type is unknown. The reader then stands
// just behind the id, and the caller cannot find the next message from there.
bool skip_update_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits,
                             const GameObjectTypeTable *objects, const GameObjectIdTypeMap *id_to_type) {
    const u32 id = reader.read_bits(16);
    if (reader.error) return false;
    u32 type = 0;
    // In a mesh the update names its type. Otherwise it must be looked up, first in the object
    // table and then among the types recorded from creations, so a live object takes precedence
    // over a recorded id.
    if (config.topology == NETWORK_TOPOLOGY_MESH) {
        if (!read_object_type(reader, config, object_type_bits, type)) return false;
    } else {
        bool known = objects && objects->type_of(id, type);
        if (!known && id_to_type) {
            const u32 at = id_to_type->find(id);
            known = at != HASH_MAP_END;
            if (known) type = id_to_type->entries[at].value;
        }
        if (!known) {
            logging::log(LOG_INFO, "GameSessionCommon", "    failed to skip message because type is unknown");
            return false;
        }
        // A looked-up type has not been through read_object_type, so it gets the same bounds check
        // before the subscript below.
        if (type >= config.objects.size()) {
            reader.error = 1;
            return false;
        }
    }
    return skip_changed_fields(config, config.objects[type], reader);
}

bool skip_migrate_game_object(BitReader &reader, const NetworkConfig &config, u32 object_type_bits) {
    reader.read_bits(16);
    const u32 has_data = reader.read_bits(1);
    reader.skip_bytes(8);
    reader.skip_bytes(2);
    // Without the flag the message ends here. With it, the type, four more bytes and a full set of
    // fields follow, as for a creation.
    if (reader.error || !has_data) return !reader.error;
    u32 type;
    if (!read_object_type(reader, config, object_type_bits, type)) return false;
    reader.skip_bytes(4);
    const NetworkObjectDef &object = config.objects[type];
    return skip_fields(config, object.fields, object.field_count, reader);
}

bool skip_peer_connection_error(BitReader &reader) {
    reader.skip_bytes(8);
    return !reader.error;
}

} // namespace tarrowen

namespace tarrowen {

// Both tables are indexed by packet type, so their entries must stay in the order of the packet
// type constants. Numbers between the two ranges or past the second give null, which callers must
// handle before printing.
const char *game_session_packet_name(u32 type) {
    static const char *const session[] = {"message",
                                          "peers",
                                          "kicked out",
                                          "shutdown game session",
                                          "leave",
                                          "create game object",
                                          "destroy game object",
                                          "update game object",
                                          "migrate game object",
                                          "peer connection error"};
    static const char *const sections[] = {"invalid", "ping", "pong", "nack", "resend", "resend buffer"};
    if (type <= GAME_SESSION_PEER_CONNECTION_ERROR) return session[type];
    if (type >= GAME_SESSION_INVALID && type <= GAME_SESSION_RESEND_BUFFER)
        return sections[type - GAME_SESSION_INVALID];
    return nullptr;
}

} // namespace tarrowen
