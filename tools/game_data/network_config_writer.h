/*
 * Serialises a ConfigLayout, an in-memory description of types, objects and messages, into the
 * byte sequence that network_config::read takes. Objects, messages and array types refer to types
 * by their index in the layout's type list, so the order of that list matters. The writer puts the
 * parts out in a fixed order, each list behind its count, and fills in sizes, offsets and ids that
 * were left at their default. It checks nothing, so a layout can describe inconsistent data as
 * well. LoadedConfig runs the writer and the reader in one step and keeps the outcome.
 */
#pragma once

// Builds compiled `network_config` bytes for tests, and reads them into a configuration.
#include "application/network/game_session_config.h"
#include "game_data/engine_names.h"
#include "game_data/float_bits.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace game_data {

// The words a and b change meaning with the type code: float_type puts the bits of min and max
// there, int_type only the minimum, pure_type its exponent bits, and array_type the element's type
// index and the maximum size.
struct TypeRecord {
    TypeRecord(u8 type = BOOL, u8 bits = 0, u32 a = 0, u32 b = 0, float tolerance = 0)
        : type(type), bits(bits), a(a), b(b), tolerance(tolerance) {}
    u8 type, bits;
    u32 a, b;
    float tolerance;
    u32 name_id = 0;
    u8 interpolated = 0;
    float snap_threshold = 0;

    u32 element() const { return a; } // of an array
    i32 max_size() const { return i32(b); }
};

inline TypeRecord bool_type(float tolerance = 0) {
    return {BOOL, 1, 0, 0, tolerance};
}
// The signed minimum is stored as its 32-bit pattern: -1000 becomes 0xFFFFFC18.
inline TypeRecord int_type(i32 min, u8 bits) {
    return {INT, bits, u32(min), 0};
}
inline TypeRecord float_type(u8 code, float min, float max, u8 bits, float tolerance = 0) {
    return {code, bits, float_bits(min), float_bits(max), tolerance};
}
inline TypeRecord pure_type(u8 code, u8 bits, u32 exp_bits) {
    return {code, bits, exp_bits, 0};
}
inline TypeRecord array_type(u32 element, i32 max_size) {
    return {ARRAY, 0, element, u32(max_size)};
}
inline TypeRecord plain_type(u8 code, u8 bits = 0, float tolerance = 0) {
    return {code, bits, 0, 0, tolerance};
}

struct ObjectRecord {
    ObjectRecord(std::vector<u32> fields = {}) : fields(std::move(fields)) {}
    std::vector<u32> fields;
    u32 data_size = ~0u; // ~0: the fields' size
    // 0 stands for the running offset, the sum of the computed sizes of the objects before this
    // one.
    u32 defaults_offset = 0;
    u32 name_id = 0;
    float priority = 1, update_rate = 10;
    std::vector<u32> ids; // empty: 100 + i per field
    // A count above the number of ids pads the list with zeros, and one below it cuts the list
    // short.
    int id_count = -1;    // -1: as many as ids
};

struct MessageRecord {
    MessageRecord(std::string name, std::vector<u32> arguments = {})
        : name(std::move(name)), arguments(std::move(arguments)) {}
    std::string name;
    std::vector<u32> arguments;
    u8 reliable = 1, session_bound = 0;
    float priority = 1;
    u32 name_id = 0;
    bool unterminated_name = false;
};

struct ConfigLayout {
    u32 version = NetworkConfig::VERSION, topology = 0, send_buffer = 8192, receive_buffer = 8192;
    std::vector<TypeRecord> types;
    std::vector<u16> u16_values;
    std::string first_string;
    std::vector<u8> defaults; // empty: zeros for every object
    std::vector<ObjectRecord> objects;
    std::vector<MessageRecord> messages;
};

// Fields are copied one at a time in the machine's own byte order, so no struct padding gets into
// the output.
inline std::string write_network_config(const ConfigLayout &c) {
    std::string out;
    auto put = [&](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
    auto u32_ = [&](u32 v) { put(&v, 4); };
    auto u8_ = [&](u8 v) { put(&v, 1); };
    auto f32_ = [&](float v) { put(&v, 4); };
    u32_(c.version);
    u32_(c.topology);
    u32_(c.send_buffer);
    u32_(c.receive_buffer);
    u32_(u32(c.types.size()));
    // One type takes 23 bytes: three single bytes, then five words of four bytes.
    for (const TypeRecord &t : c.types) {
        u8_(t.type);
        u8_(t.bits);
        u8_(t.interpolated);
        f32_(t.snap_threshold);
        u32_(t.name_id);
        f32_(t.tolerance);
        u32_(t.a);
        u32_(t.b);
    }
    u32_(u32(c.u16_values.size()));
    for (u16 v : c.u16_values)
        put(&v, 2);
    u32_(u32(c.first_string.size()));
    put(c.first_string.data(), c.first_string.size());
    std::vector<u8> defaults = c.defaults;
    std::vector<u32> sizes;
    u32 total = 0;
    for (const ObjectRecord &o : c.objects) {
        u32 size = 0;
        // A field index outside the type list counts as 0 bytes, so such an object can be written
        // without reading past the list.
        for (u32 f : o.fields)
            size += f < c.types.size() ? u32(network_config::unpacked_size(c.types, c.types[f])) : 0;
        sizes.push_back(size);
        total += size;
    }
    if (defaults.empty()) defaults.resize(total);
    u32_(u32(defaults.size()));
    put(defaults.data(), defaults.size());
    u32_(u32(c.objects.size()));
    u32 offset = 0;
    for (size_t i = 0; i < c.objects.size(); ++i) {
        const ObjectRecord &o = c.objects[i];
        u32_(o.name_id ? o.name_id : u32(1000 + i));
        u32_(o.data_size == ~0u ? sizes[i] : o.data_size);
        u32_(o.defaults_offset ? o.defaults_offset : offset);
        // The offset moves on by the computed size, not by an overriding data_size, so an override
        // in one object leaves the offsets of the later ones alone.
        offset += sizes[i];
        f32_(o.priority);
        f32_(o.update_rate);
        u32_(u32(o.fields.size()));
        for (u32 f : o.fields)
            u32_(f);
        std::vector<u32> ids = o.ids;
        if (ids.empty())
            for (size_t f = 0; f < o.fields.size(); ++f)
                ids.push_back(u32(100 + f));
        const size_t id_count = o.id_count < 0 ? ids.size() : size_t(o.id_count);
        u32_(u32(id_count));
        for (size_t f = 0; f < id_count; ++f)
            u32_(f < ids.size() ? ids[f] : 0);
    }
    u32_(u32(c.messages.size()));
    for (size_t i = 0; i < c.messages.size(); ++i) {
        const MessageRecord &m = c.messages[i];
        u32_(m.name_id ? m.name_id : u32(2000 + i));
        u8_(m.reliable);
        f32_(m.priority);
        u8_(m.session_bound);
        // The name fills a fixed-width slot. A longer name is cut so that the last byte stays 0;
        // an unterminated one is 'x' throughout, with no zero byte.
        char name[NetworkConfig::MESSAGE_NAME_SIZE];
        memset(name, m.unterminated_name ? 'x' : 0, sizeof name);
        if (!m.unterminated_name) strncpy(name, m.name.c_str(), sizeof name - 1);
        put(name, sizeof name);
        u32_(u32(m.arguments.size()));
        for (u32 a : m.arguments)
            u32_(a);
    }
    return out;
}

// Every field kind once (STRING as a message argument), as objects 0 (all but STRING) and 1
// (one UINT64).
inline ConfigLayout every_field_type_config() {
    ConfigLayout layout;
    // The numbers below are positions in this list. Type 9 is an array of up to three VECTOR3
    // (type 3), and type 10 an array of up to two of type 9, which covers nested arrays.
    layout.types = {bool_type(),
                    int_type(-1000, 11),
                    float_type(FLOAT, -5, 5, 12),
                    float_type(VECTOR3, -100, 100, 16),
                    plain_type(QUATERNION, 32),
                    plain_type(RESOURCE_ID),
                    plain_type(UINT64),
                    pure_type(PURE, 16, 6),
                    pure_type(VECTOR3PURE, 20, 6),
                    array_type(3, 3),
                    array_type(9, 2),
                    plain_type(STRING)};
    layout.objects = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {{6}}};
    layout.messages = {{"say", {11, 1}}};
    return layout;
}

// A configuration read from compiled bytes; `ok` and `problem` tell how the read went.
struct LoadedConfig {
    explicit LoadedConfig(Allocator &a, const ConfigLayout &layout) : config(a) {
        const std::string bytes = write_network_config(layout);
        ok = network_config::read(config, bytes.data(), bytes.size(), problem);
    }
    NetworkConfig config;
    char problem[network_config::PROBLEM_SIZE];
    bool ok;
};

} // namespace game_data
