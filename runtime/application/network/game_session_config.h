#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

struct InputArchive;

// How one value travels; the code is stored as a byte in the configuration.
enum NetworkFieldType : u8 {
    BOOL = 0,
    INT = 1,
    FLOAT = 2,
    VECTOR3 = 3,
    QUATERNION = 4,
    STRING = 5, // RPC arguments only
    RESOURCE_ID = 6,
    UINT64 = 7,
    ARRAY = 8,
    PURE = 9,
    VECTOR3PURE = 10,
};

enum NetworkTopology : u32 { NETWORK_TOPOLOGY_MESH = 0, NETWORK_TOPOLOGY_STAR = 1 };

// One field type. This 24-byte image is what the configuration hash reads, so it keeps its pad
// byte zero.
struct NetworkTypeDef {
    u32 name_id; // IdString32 of the type's name
    float snap_threshold;
    float tolerance;
    u8 type; // NetworkFieldType
    u8 bits;
    u8 interpolated;
    u8 pad;
    u32 parameter_a; // INT min, FLOAT/VECTOR3 min, PURE exp_bits, ARRAY element type index
    u32 parameter_b; // FLOAT/VECTOR3 max, ARRAY max_size

    i32 int_min() const { return i32(parameter_a); }
    float min() const { return as_float(parameter_a); }
    float max() const { return as_float(parameter_b); }
    u32 exp_bits() const { return parameter_a; }
    u32 element() const { return parameter_a; }
    i32 max_size() const { return i32(parameter_b); }

private:
    static float as_float(u32 v) {
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
};
static_assert(sizeof(NetworkTypeDef) == 24);

struct NetworkObjectDef {
    u32 name_id;
    u32 data_size;       // bytes of one unpacked field record
    u32 defaults_offset; // of the default record inside `object_defaults`
    float priority;
    float update_rate;
    u32 field_count;
    u32 *fields;    // type index of each field
    u32 *field_ids; // IdString32 of each field's name
};

struct NetworkMessageDef {
    u32 name_id;
    u8 reliable;
    u8 session_bound;
    float priority;
    char name[64]; // zero-terminated
    u32 argument_count;
    u32 *arguments; // type index of each argument
};

// The loaded `network_config` resource; immutable once read. Every array, and every list inside
// its records, lives on `allocator`.
struct NetworkConfig {
    enum : u32 { VERSION = 32, MAX_OBJECT_FIELDS = 32, MESSAGE_NAME_SIZE = 64 };

    explicit NetworkConfig(Allocator &a);
    ~NetworkConfig();
    NetworkConfig(const NetworkConfig &) = delete;
    NetworkConfig &operator=(const NetworkConfig &) = delete;

    Allocator *allocator;
    u32 topology;
    u32 reliable_send_buffer_size;
    u32 reliable_receive_buffer_size;
    Array<NetworkTypeDef> types;
    Array<u16> u16_values;     // kept, never read by networking, not hashed
    Array<u8> first_string;    // kept and hashed
    Array<u8> object_defaults; // the objects' default records end to end
    Array<NetworkObjectDef> objects;
    Array<NetworkMessageDef> messages;
    u32 message_id_bits;
};

namespace network_config {

enum : u32 {
    // Nested ARRAY types; the codec walks them recursively.
    MAX_ARRAY_DEPTH = 16,
    // Unpacked sizes above this are refused, so that every offset sum stays inside 32 bits.
    MAX_FIELD_SIZE = 1u << 28,
    PROBLEM_SIZE = 160,
};

// The bytes a field of type `t` unpacks into, without fatal paths; 0 for STRING and unknown codes.
// `types` holds records with `type`, and for an array `element()` and `max_size()`: the engine's
// definitions and the data writer's. Validation bounds the nesting and the result before the codec
// relies on it.
template <typename Types, typename Type> u64 unpacked_size(const Types &types, const Type &t) {
    switch (t.type) {
    case BOOL:
    case INT:
    case FLOAT:
    case PURE:
        return 4;
    case VECTOR3:
    case VECTOR3PURE:
        return 12;
    case QUATERNION:
        return 16;
    case RESOURCE_ID:
    case UINT64:
        return 8;
    case ARRAY:
        return 4 + unpacked_size(types, types[t.element()]) * u64(t.max_size());
    default:
        return 0;
    }
}

// Reads the compiled bytes (version word first) into an empty configuration and checks them. On a
// problem returns false with its description in `problem` and leaves the configuration holding
// whatever was read, for the destructor to free.
bool read(NetworkConfig &config, const void *data, u64 size, char (&problem)[PROBLEM_SIZE]);

// The resource type's callbacks. Load ends the process with the version error of
// "game_session_config", or a fatal error naming the resource and its first problem.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *user_data, void *data, Allocator &allocator, void *context);

} // namespace network_config

// Bits of a message index on the wire: the bit length of count - 1, 0 for 0 or 1 message.
u32 bit_length_of_index(u32 count);

u64 network_config_hash(const NetworkConfig &config);

// Unpacked size of one value; fatal for STRING and unknown codes.
u32 field_size(const NetworkConfig &config, const NetworkTypeDef &type);
// Sum of the first n fields' sizes: the offset of field n inside a record.
u32 fields_size(const NetworkConfig &config, const u32 *type_indices, u32 n);
// Whether a and b differ by more than the type's tolerance.
bool has_changed(const NetworkConfig &config, const NetworkTypeDef &type, const void *a, const void *b);
// Copies source over destination where they differ by more than the tolerance; true when
// anything was copied.
bool set_field(const NetworkConfig &config, const NetworkTypeDef &type, void *destination,
               const void *source);
// The same for field `field` of an object record of type `object`.
bool set_object_field(const NetworkConfig &config, const NetworkObjectDef &object, u32 field, void *record,
                      const void *source);

} // namespace tarrowen
