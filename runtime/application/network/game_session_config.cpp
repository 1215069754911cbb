/*
 * Parses compiled network configuration bytes into checked tables of types, objects and messages,
 * hashes them, and compares and copies the values they describe. load takes the bytes from the
 * archive and passes them to read, which goes front to back through one Cursor and stops at the
 * first problem. Types come first because object and message records are checked against them, and
 * object_defaults precedes the objects whose default ranges must lie inside it. The value
 * functions at the end rely on those checks: they index the type list and walk nested arrays
 * without testing again.
 */
#include "application/network/game_session_config.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/resource/resource_version.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/murmur_hash.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

namespace tarrowen {

NetworkConfig::NetworkConfig(Allocator &a)
    : allocator(&a), topology(0), reliable_send_buffer_size(0), reliable_receive_buffer_size(0), types(a),
      u16_values(a), first_string(a), object_defaults(a), objects(a), messages(a), message_id_bits(0) {}

// The records hold plain pointers, so the lists behind them are released here. The loops also run
// for a configuration whose parsing stopped halfway, which is why read_objects and read_messages
// zero their records first.
NetworkConfig::~NetworkConfig() {
    for (NetworkObjectDef &o : objects) {
        allocator->deallocate(o.fields);
        allocator->deallocate(o.field_ids);
    }
    for (NetworkMessageDef &m : messages)
        allocator->deallocate(m.arguments);
}

u32 bit_length_of_index(u32 count) {
    u32 bits = 0;
    // The highest index is count - 1: five messages reach index 4, binary 100, so 3 bits, while
    // four messages need 2. The test for 0 keeps count - 1 from wrapping to the largest u32.
    for (u32 v = count ? count - 1 : 0; v; v >>= 1)
        ++bits;
    return bits;
}

namespace {

// Little-endian reads over the compiled bytes; a read past the end fails the whole parse.
struct Cursor {
    const u8 *data;
    u64 size;
    u64 at;
    // Once set it stays set and later reads yield zeros, so a parser may read several values in a
    // row and test the flag once.
    bool short_read;

    u64 left() const { return size - at; }
    bool take(void *out, u64 n) {
        if (n == 0) return !short_read;
        if (short_read || left() < n) {
            short_read = true;
            memset(out, 0, n);
            return false;
        }
        memcpy(out, data + at, n);
        at += n;
        return true;
    }
    template <typename T> T get() {
        T v;
        take(&v, sizeof(T));
        return v;
    }
};

struct Parse {
    NetworkConfig &config;
    Cursor in;
    char (&problem)[network_config::PROBLEM_SIZE];

    bool fail(const char *format, u32 a = 0, u32 b = 0) {
        snprintf(problem, sizeof(problem), format, a, b);
        return false;
    }
    // A count of items at least `item_size` bytes each must fit in what is left.
    bool count(u32 &n, u64 item_size, const char *what) {
        n = in.get<u32>();
        if (in.short_read) {
            snprintf(problem, sizeof(problem), "the data ends inside the %s count", what);
            return false;
        }
        // Tested before anything is allocated, so a damaged count cannot ask for gigabytes: 1000
        // types of 23 bytes need 23000 bytes left. The product is taken in 64 bits because 32
        // could wrap.
        if (u64(n) * item_size > in.left()) {
            snprintf(problem, sizeof(problem), "%s count %u exceeds the %llu bytes left", what, n,
                     (unsigned long long)in.left());
            return false;
        }
        return true;
    }
    u32 *read_list(u32 n) {
        if (!n) return nullptr;
        u32 *list = static_cast<u32 *>(config.allocator->allocate(u64(n) * 4, 4).pointer);
        in.take(list, u64(n) * 4);
        return list;
    }
    template <typename T> bool read_array(Array<T> &array, const char *what) {
        u32 n;
        if (!count(n, sizeof(T), what)) return false;
        array.resize(n);
        in.take(array.data(), u64(n) * sizeof(T));
        return true;
    }
};

bool is_quantized(u8 type) {
    return type == FLOAT || type == VECTOR3;
}
bool is_pure(u8 type) {
    return type == PURE || type == VECTOR3PURE;
}

bool check_type(Parse &p, u32 i) {
    const Array<NetworkTypeDef> &types = p.config.types;
    const NetworkTypeDef &t = types[i];
    if (t.type > VECTOR3PURE) return p.fail("type %u has the unknown code %u", i, t.type);
    if (t.type == INT && t.bits > 32) return p.fail("INT type %u has %u bits, at most 32 fit", i, t.bits);
    if (is_quantized(t.type) && (t.bits < 1 || t.bits > 31))
        return p.fail("float type %u has %u bits, 1 to 31 fit", i, t.bits);
    if (t.type == QUATERNION && (t.bits < 5 || t.bits > 95))
        return p.fail("QUATERNION type %u has %u bits, 5 to 95 fit", i, t.bits);
    if (is_pure(t.type)) {
        if (t.exp_bits() < 1 || t.exp_bits() > 8)
            return p.fail("PURE type %u has %u exponent bits, 1 to 8 fit", i, t.exp_bits());
        // With 5 exponent bits the total may run from 6 to 29, with 8 from 9 to 32.
        if (t.bits < t.exp_bits() + 1 || t.bits > t.exp_bits() + 24)
            return p.fail("PURE type %u has %u bits, its exponent leaves no room or too much for a mantissa",
                          i, t.bits);
    }
    if (t.type != ARRAY) return true;
    if (t.element() >= types.size())
        return p.fail("ARRAY type %u names the element type %u, past the type list", i, t.element());
    if (t.max_size() < 0) return p.fail("ARRAY type %u has a negative max_size", i);
    return true;
}

// After every type passed check_type: nesting, element kinds and sizes.
bool check_array(Parse &p, u32 i) {
    const Array<NetworkTypeDef> &types = p.config.types;
    u32 t = i, depth = 0;
    // An array names one element type, so this follows a chain. For a type that contains itself
    // the loop condition would hold forever; the depth count ends the walk at the 17th step, while
    // 16 nested levels pass.
    while (types[t].type == ARRAY) {
        t = types[t].element();
        if (++depth > network_config::MAX_ARRAY_DEPTH)
            return p.fail("ARRAY type %u nests deeper than %u levels or contains itself", i,
                          network_config::MAX_ARRAY_DEPTH);
    }
    if (types[t].type == STRING) return p.fail("ARRAY type %u holds STRING elements", i);
    return true;
}

// Runs after check_array, since unpacked_size recurses through the elements and would not return
// for a type that contains itself. An ARRAY of VECTOR3 with max_size 10 counts as 4 + 10 * 12 =
// 124 bytes: the element count, then room for the maximum.
bool check_sizes(Parse &p) {
    for (u32 i = 0; i < p.config.types.size(); ++i) {
        const NetworkTypeDef &t = p.config.types[i];
        if (t.type == STRING) continue;
        // Each level multiplies by at most 2^31 after the level below passed the cap: no overflow.
        if (network_config::unpacked_size(p.config.types, t) > network_config::MAX_FIELD_SIZE)
            return p.fail("type %u has an unpacked size above %u bytes", i, network_config::MAX_FIELD_SIZE);
    }
    return true;
}

bool read_types(Parse &p) {
    u32 n;
    // The record is three bytes and five 4-byte values, 3 + 5 * 4 = 23. In memory it takes 24
    // because of the pad byte.
    if (!p.count(n, 23, "type")) return false;
    p.config.types.resize(n);
    for (u32 i = 0; i < n; ++i) {
        NetworkTypeDef &t = p.config.types[i];
        t.type = p.in.get<u8>();
        t.bits = p.in.get<u8>();
        t.interpolated = p.in.get<u8>();
        // Not part of the data. network_config_hash reads the struct's bytes whole, so a stray
        // value here would make equal configurations hash differently.
        t.pad = 0;
        t.snap_threshold = p.in.get<float>();
        t.name_id = p.in.get<u32>();
        t.tolerance = p.in.get<float>();
        t.parameter_a = p.in.get<u32>();
        t.parameter_b = p.in.get<u32>();
    }
    // The order of the passes matters: element() may name a later type, so the records must be
    // read and range-checked before a chain is followed, and the chains must be known to end
    // before sizes are computed.
    for (u32 i = 0; i < n; ++i)
        if (!check_type(p, i)) return false;
    for (u32 i = 0; i < n; ++i)
        if (p.config.types[i].type == ARRAY && !check_array(p, i)) return false;
    return check_sizes(p);
}

bool check_type_index(Parse &p, u32 index, const char *what, u32 owner, bool allow_string) {
    if (index >= p.config.types.size()) {
        snprintf(p.problem, sizeof(p.problem), "%s %u names the type %u, past the type list", what, owner,
                 index);
        return false;
    }
    if (!allow_string && p.config.types[index].type == STRING) {
        snprintf(p.problem, sizeof(p.problem), "%s %u has a STRING field", what, owner);
        return false;
    }
    return true;
}

bool read_objects(Parse &p) {
    u32 n;
    if (!p.count(n, 28, "object type")) return false;
    p.config.objects.resize(n);
    // The destructor visits every record, also those a failed parse did not reach, so their list
    // pointers must be null by then.
    if (n) memset(p.config.objects.data(), 0, u64(n) * sizeof(NetworkObjectDef));
    for (u32 i = 0; i < n; ++i) {
        NetworkObjectDef &o = p.config.objects[i];
        o.name_id = p.in.get<u32>();
        o.data_size = p.in.get<u32>();
        o.defaults_offset = p.in.get<u32>();
        o.priority = p.in.get<float>();
        o.update_rate = p.in.get<float>();
        u32 fields;
        if (!p.count(fields, 4, "object field")) return false;
        if (fields > NetworkConfig::MAX_OBJECT_FIELDS)
            return p.fail("object type %u has %u fields, at most 32 are allowed", i, fields);
        o.field_count = fields;
        o.fields = p.read_list(fields);
        u32 ids;
        if (!p.count(ids, 4, "object field id")) return false;
        if (ids != fields) {
            snprintf(p.problem, sizeof(p.problem), "object type %u has %u fields but %u field ids", i, fields,
                     ids);
            return false;
        }
        o.field_ids = p.read_list(ids);
        // Summed in 64 bits: 32 fields of up to 2^28 bytes can reach 2^33. Once the sum equals the
        // 32-bit data_size, the offsets inside the record fit a u32 too.
        u64 size = 0;
        for (u32 f = 0; f < fields; ++f) {
            if (!check_type_index(p, o.fields[f], "object type", i, false)) return false;
            // Copies of the object could not smooth such a field; refused here rather than fatal on a peer.
            const NetworkTypeDef &t = p.config.types[o.fields[f]];
            if (t.interpolated && (t.type == RESOURCE_ID || t.type == UINT64 || t.type == ARRAY))
                return p.fail(
                    "object type %u has the interpolated field %u of a type that cannot be interpolated", i,
                    f);
            size += network_config::unpacked_size(p.config.types, p.config.types[o.fields[f]]);
        }
        if (size != o.data_size)
            return p.fail("object type %u has data_size %u, its fields take a different size", i,
                          o.data_size);
        // The addition is done in 64 bits, since an offset near 2^32 would otherwise wrap round
        // and pass. A default record that stops exactly at the end of object_defaults is accepted.
        if (u64(o.defaults_offset) + o.data_size > p.config.object_defaults.size())
            return p.fail("object type %u has defaults at %u, outside object_defaults", i, o.defaults_offset);
    }
    return true;
}

bool read_messages(Parse &p) {
    u32 n;
    // Name id 4, reliable 1, priority 4, session_bound 1, name 64 and argument count 4 make 78
    // bytes for a message without arguments.
    if (!p.count(n, 78, "message")) return false;
    p.config.messages.resize(n);
    if (n) memset(p.config.messages.data(), 0, u64(n) * sizeof(NetworkMessageDef));
    for (u32 i = 0; i < n; ++i) {
        NetworkMessageDef &m = p.config.messages[i];
        m.name_id = p.in.get<u32>();
        m.reliable = p.in.get<u8>();
        m.priority = p.in.get<float>();
        m.session_bound = p.in.get<u8>();
        p.in.take(m.name, sizeof(m.name));
        if (!memchr(m.name, 0, sizeof(m.name))) return p.fail("message %u has a name without an end", i);
        u32 arguments;
        if (!p.count(arguments, 4, "message argument")) return false;
        m.argument_count = arguments;
        m.arguments = p.read_list(arguments);
        for (u32 a = 0; a < arguments; ++a)
            if (!check_type_index(p, m.arguments[a], "message", i, true)) return false;
    }
    return true;
}

} // namespace

namespace network_config {

bool read(NetworkConfig &config, const void *data, u64 size, char (&problem)[PROBLEM_SIZE]) {
    Parse p{config, {static_cast<const u8 *>(data), size, 0, false}, problem};
    problem[0] = 0;
    const u32 version = p.in.get<u32>();
    if (p.in.short_read) return p.fail("the data ends before the version");
    if (version != NetworkConfig::VERSION)
        return p.fail("version %u, wanted %u", version, NetworkConfig::VERSION);
    config.topology = p.in.get<u32>();
    config.reliable_send_buffer_size = p.in.get<u32>();
    config.reliable_receive_buffer_size = p.in.get<u32>();
    if (p.in.short_read) return p.fail("the data ends inside the header");
    if (!read_types(p) || !p.read_array(config.u16_values, "u16 value") ||
        !p.read_array(config.first_string, "first string byte") ||
        !p.read_array(config.object_defaults, "object_defaults byte") || !read_objects(p) ||
        !read_messages(p))
        return false;
    // Counts are tested as they are read, but the plain values between them are not. The flag
    // tells whether one of those came back as filler zeros.
    if (p.in.short_read) return p.fail("the data ends inside a record");
    config.message_id_bits = bit_length_of_index(config.messages.size());
    return true;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    // Named as resource_names.txt lists it, where the data writer left that list.
    const char *resource = name ? id_names::text(*name) : "";
    if (size > ~u32(0)) TW_ERROR("Network configuration `%s` is damaged: it is larger than 4 GiB", resource);
    u32 version = 0;
    if (size >= 4) {
        // The version is read and judged before the rest is loaded, so data with another layout
        // ends in the version error instead of being reported as damaged.
        archive.read(version);
        if (version != NetworkConfig::VERSION)
            resource_version_error("game_session_config", NetworkConfig::VERSION, version);
    }
    void *bytes = allocator.allocate(size ? size : 1, 4).pointer;
    if (!bytes) return nullptr;
    // The version word has already left the archive, so it is put back in front for read, which
    // parses from the first byte. With fewer than 4 bytes nothing is copied and read fails at the
    // version.
    memcpy(bytes, &version, size >= 4 ? 4 : 0);
    if (size > 4) archive.read(static_cast<u8 *>(bytes) + 4, u32(size - 4));

    void *memory = allocator.allocate(sizeof(NetworkConfig), 8).pointer;
    if (!memory) {
        allocator.deallocate(bytes);
        return nullptr;
    }
    NetworkConfig *config = new (memory) NetworkConfig(allocator);
    char problem[PROBLEM_SIZE];
    const bool ok = read(*config, bytes, size, problem);
    allocator.deallocate(bytes);
    if (!ok) {
        // The object was built with placement new, so its destructor is called by hand. It frees
        // the partly read lists and must run before the memory that holds their pointers is
        // released.
        config->~NetworkConfig();
        allocator.deallocate(memory);
        TW_ERROR("Network configuration `%s` is damaged: %s", resource, problem);
    }
    return config;
}

void destroy(void *, void *data, Allocator &allocator, void *) {
    if (!data) return;
    static_cast<NetworkConfig *>(data)->~NetworkConfig();
    allocator.deallocate(data);
}

} // namespace network_config

namespace {

// Each step's result seeds the next; a zero-length step still mixes the seed.
u64 hash_step(u64 seed, const void *bytes, u64 n) {
    return murmur_hash_64(bytes, i32(n), seed);
}

} // namespace

u64 network_config_hash(const NetworkConfig &c) {
    // The order of the steps is part of the result. Buffer sizes, priorities, update_rate,
    // reliable and session_bound stay out, so configurations that differ just there hash alike.
    u64 h = hash_step(18, &c.topology, 4);
    if (c.first_string.size()) h = hash_step(h, c.first_string.data(), c.first_string.size());
    if (c.object_defaults.size()) h = hash_step(h, c.object_defaults.data(), c.object_defaults.size());
    if (c.types.size()) h = hash_step(h, c.types.data(), u64(c.types.size()) * sizeof(NetworkTypeDef));
    for (const NetworkObjectDef &o : c.objects) {
        // Unlike the types, object records cannot be hashed as one block, because their list
        // pointers would differ from run to run.
        const u32 head[3] = {o.name_id, o.data_size, o.defaults_offset};
        h = hash_step(h, head, sizeof(head));
        h = hash_step(h, o.fields, u64(o.field_count) * 4);
        h = hash_step(h, o.field_ids, u64(o.field_count) * 4);
    }
    for (const NetworkMessageDef &m : c.messages) {
        h = hash_step(h, &m.name_id, 4);
        h = hash_step(h, m.name, sizeof(m.name));
        h = hash_step(h, m.arguments, u64(m.argument_count) * 4);
    }
    return h;
}

u32 field_size(const NetworkConfig &config, const NetworkTypeDef &type) {
    const u64 size = network_config::unpacked_size(config.types, type);
    if (!size) TW_ERROR("Cannot determine field size for parameter %i", int(type.type));
    return u32(size);
}

u32 fields_size(const NetworkConfig &config, const u32 *type_indices, u32 n) {
    u32 size = 0;
    for (u32 i = 0; i < n; ++i)
        size += field_size(config, config.types[type_indices[i]]);
    return size;
}

namespace {

template <typename T> T load_unaligned(const void *p) {
    // A UINT64 after a BOOL sits at offset 4 of the record, where a direct u64 load could be
    // misaligned; memcpy makes no such demand.
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}

float length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// The distance has_changed and set_field compare with the tolerance; ARRAY is handled apart.
float distance(const NetworkTypeDef &type, const void *a, const void *b) {
    switch (type.type) {
    case BOOL:
        return load_unaligned<u8>(a) == load_unaligned<u8>(b) ? 0.0f : FLT_MAX;
    case INT: {
        // In 64 bits the gap between -2147483648 and 2147483647 is 4294967295; in 32 bits the
        // subtraction would overflow.
        const i64 d = i64(load_unaligned<i32>(a)) - i64(load_unaligned<i32>(b));
        return float(d < 0 ? -d : d);
    }
    case FLOAT:
    case PURE:
        return std::fabs(load_unaligned<float>(a) - load_unaligned<float>(b));
    case VECTOR3:
    case VECTOR3PURE: {
        const float *u = static_cast<const float *>(a), *v = static_cast<const float *>(b);
        return length3(load_unaligned<float>(u) - load_unaligned<float>(v),
                       load_unaligned<float>(u + 1) - load_unaligned<float>(v + 1),
                       load_unaligned<float>(u + 2) - load_unaligned<float>(v + 2));
    }
    case QUATERNION: {
        float p[4], q[4];
        memcpy(p, a, 16);
        memcpy(q, b, 16);
        // For p = (0, 0, 0, 1) and q = (0, 0, 0, -1) dot is -1, so q is added instead of
        // subtracted and the distance is 0.
        const float dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
        const float s = dot > 0.0f ? -1.0f : 1.0f; // q and -q are the same rotation
        float d[4];
        for (u32 i = 0; i < 4; ++i)
            d[i] = p[i] + s * q[i];
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
    }
    case RESOURCE_ID:
    case UINT64: {
        const u64 x = load_unaligned<u64>(a), y = load_unaligned<u64>(b);
        // The smaller is taken from the larger, as the unsigned difference would otherwise wrap
        // round: 3 against 5 gives 2.
        return float(x > y ? x - y : y - x);
    }
    default:
        TW_ERROR("Unknown parameter type");
    }
}

// A record's count is local data, but a count above max_size would walk past the slots.
u32 array_count(const NetworkTypeDef &type, const void *value) {
    const u32 n = load_unaligned<u32>(value);
    return n > u32(type.max_size()) ? u32(type.max_size()) : n;
}

} // namespace

bool has_changed(const NetworkConfig &config, const NetworkTypeDef &type, const void *a, const void *b) {
    if (type.type != ARRAY) return distance(type, a, b) > type.tolerance;
    // A different count is a change whatever the tolerances say. With equal counts the elements
    // are judged by their own type's tolerance, the array's tolerance is not used, and slots past
    // the count are ignored.
    if (load_unaligned<u32>(a) != load_unaligned<u32>(b)) return true;
    const NetworkTypeDef &element = config.types[type.element()];
    const u32 size = field_size(config, element), n = array_count(type, a);
    const u8 *x = static_cast<const u8 *>(a) + 4, *y = static_cast<const u8 *>(b) + 4;
    for (u32 i = 0; i < n; ++i)
        if (has_changed(config, element, x + u64(i) * size, y + u64(i) * size)) return true;
    return false;
}

bool set_field(const NetworkConfig &config, const NetworkTypeDef &type, void *destination,
               const void *source) {
    if (type.type > VECTOR3PURE || type.type == STRING) TW_ERROR("Unknown parameter type");
    if (type.type != ARRAY) {
        // The destination keeps its value until the gap is large enough, so slow drift still gets
        // through: with tolerance 0.5 and 1.0 stored, a source of 1.3 is ignored, and a following
        // 1.6 is copied because it is measured against 1.0, not 1.3.
        if (!(distance(type, destination, source) > type.tolerance)) return false;
        memcpy(destination, source, field_size(config, type));
        return true;
    }
    bool changed = false;
    if (load_unaligned<u32>(destination) != load_unaligned<u32>(source)) {
        memcpy(destination, source, 4);
        changed = true;
    }
    const NetworkTypeDef &element = config.types[type.element()];
    const u32 size = field_size(config, element), n = array_count(type, source);
    u8 *x = static_cast<u8 *>(destination) + 4;
    const u8 *y = static_cast<const u8 *>(source) + 4;
    // There is no early exit as in has_changed: the remaining elements still have to be copied
    // after the first change is found.
    for (u32 i = 0; i < n; ++i)
        changed |= set_field(config, element, x + u64(i) * size, y + u64(i) * size);
    return changed;
}

bool set_object_field(const NetworkConfig &config, const NetworkObjectDef &object, u32 field, void *record,
                      const void *source) {
    // The preceding sizes are added up anew on each call; field 0 gets offset 0.
    const u32 offset = fields_size(config, object.fields, field);
    return set_field(config, config.types[object.fields[field]], static_cast<u8 *>(record) + offset, source);
}

} // namespace tarrowen
