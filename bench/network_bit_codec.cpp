// Packing and unpacking a typical replicated object record (VECTOR3 3x16 bits, QUATERNION 32,
// FLOAT 12, BOOL, INT 8, UINT64) beside a baseline that copies each field's unpacked bytes into a
// byte stream without quantising.
#include "bench_ratio.h"

#include "application/network/game_session_common.h"
#include "foundation/memory/memory_globals.h"

#include <cmath>
#include <cstring>

using namespace tarrowen;

namespace {

// NetworkTypeDef holds a range's bounds as u32 words whatever the field type is, so float bounds
// go in as bit patterns: 100.0f becomes 0x42C80000, while the INT entry casts -128 directly.
u32 bits_of(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

// Builds the one configuration and source record that the four benchmarks share through setup().
// The config and its two field arrays are not released, so they stay valid for the whole run.
struct Setup {
    Setup() {
        // Has to come first, because the config takes the default allocator on the next line.
        memory_globals::init();
        config = new NetworkConfig(memory_globals::default_allocator());
        const NetworkTypeDef types[] = {
            {0, 0, 0.01f, VECTOR3, 16, 0, 0, bits_of(-1000.0f), bits_of(1000.0f)},
            {0, 0, 0.01f, QUATERNION, 32, 0, 0, 0, 0},
            {0, 0, 0.01f, FLOAT, 12, 0, 0, bits_of(0.0f), bits_of(100.0f)},
            {0, 0, 0, BOOL, 1, 0, 0, 0, 0},
            {0, 0, 0, INT, 8, 0, 0, u32(-128), 0},
            {0, 0, 0, UINT64, 0, 0, 0, 0, 0},
        };
        config->types.resize(6);
        memcpy(config->types.data(), types, sizeof(types));
        config->objects.resize(1);
        NetworkObjectDef &o = config->objects[0];
        memset(&o, 0, sizeof(o));
        o.field_count = 6;
        o.fields = static_cast<u32 *>(config->allocator->allocate(6 * 4, 4).pointer);
        o.field_ids = static_cast<u32 *>(config->allocator->allocate(6 * 4, 4).pointer);
        for (u32 i = 0; i < 6; ++i)
            o.fields[i] = i, o.field_ids[i] = i;
        // Needs the types and o.fields filled in already. The copies below write 12 + 16 + 4 + 4 +
        // 4 + 8 = 48 bytes into a buffer of this size, so a change to the field list has to be
        // made in both places.
        o.data_size = fields_size(*config, o.fields, 6);
        record.resize(o.data_size);
        // The rotation has unit length (0.01 + 0.49 + 0.01 + 0.49 = 1), and position, speed and
        // count lie inside the ranges their types declare.
        const float position[3] = {12.5f, -300.25f, 42.0f}, rotation[4] = {0.1f, 0.7f, -0.1f, 0.7f},
                    speed = 37.5f;
        const u32 flag = 1;
        const i32 count = -17;
        const u64 owner = 0x1122334455667788ull;
        u8 *at = record.data();
        // The order must follow the type list, since the record carries no tags or padding to tell
        // its fields apart.
        for (auto [p, n] : {std::pair<const void *, u32>{position, 12},
                            {rotation, 16},
                            {&speed, 4},
                            {&flag, 4},
                            {&count, 4},
                            {&owner, 8}}) {
            memcpy(at, p, n);
            at += n;
        }
    }
    NetworkConfig *config;
    std::vector<u8> record;
};

Setup &setup() {
    static Setup s;
    return s;
}

// Field sizes of the record, for the baseline's per-field copies.
const u32 FIELD_BYTES[6] = {12, 16, 4, 4, 4, 8};

// A record read back matches the source within each field's quantisation step (exactly for the
// integers); the baselines' copies match it byte for byte.
bool read_back_matches(const u8 *out, const std::vector<u8> &record, bool exact) {
    if (exact) return memcmp(out, record.data(), record.size()) == 0;
    // One step of a 16-bit position over -1000..1000 is 2000 / 65535, about 0.031. Rounding to the
    // nearest step is off by at most half of that, so 0.02 lets it pass and rejects an error of a
    // whole step.
    const float steps[7] = {0.02f, 0.02f, 0.02f, 0.002f, 0.002f, 0.002f, 0.002f};
    float got[8], want[8];
    memcpy(got, out, 32);
    memcpy(want, record.data(), 32);
    for (u32 i = 0; i < 7; ++i)
        if (std::fabs(got[i] - want[i]) > steps[i]) return false;
    // Speed is the eighth float; 12 bits over 0..100 give 4095 steps of about 0.024.
    if (std::fabs(got[7] - want[7]) > 100.0f / 4095) return false;
    // The flag, count and owner fill bytes 32 to 47 and must come back exactly.
    return memcmp(out + 32, record.data() + 32, record.size() - 32) == 0;
}

void pack_ours(benchmark::State &state) {
    Setup &s = setup();
    u8 buffer[128];
    for (auto _ : state) {
        // A new writer starts at the front of the buffer again, so the iterations all pack the
        // same bytes.
        BitWriter w(buffer, sizeof(buffer));
        pack_fields(*s.config, s.config->objects[0], s.record.data(), w);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(w.current);
    }
    // 101 bits of fields padded to 13 bytes, then the 8-byte integer.
    BitWriter w(buffer, sizeof(buffer));
    // Packs once more outside the timed loop, because the check needs a writer's size and the
    // loop's writers are out of scope.
    pack_fields(*s.config, s.config->objects[0], s.record.data(), w);
    std::vector<u8> out(s.record.size());
    BitReader r(buffer, w.size());
    const NetworkObjectDef &o = s.config->objects[0];
    unpack_fields(*s.config, o.fields, o.field_count, out.data(), r);
    if (w.size() != 21 || r.failed() || !read_back_matches(out.data(), s.record, false))
        state.SkipWithError("wrong packed record");
}

void pack_memcpy(benchmark::State &state) {
    Setup &s = setup();
    u8 buffer[128];
    for (auto _ : state) {
        u8 *out = buffer;
        const u8 *in = s.record.data();
        for (u32 size : FIELD_BYTES) {
            memcpy(out, in, size);
            out += size, in += size;
        }
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(out);
    }
    if (!read_back_matches(buffer, s.record, true)) state.SkipWithError("wrong copied record");
}

void unpack_ours(benchmark::State &state) {
    Setup &s = setup();
    u8 buffer[128];
    BitWriter w(buffer, sizeof(buffer));
    // The record is packed once before timing starts, so the loop measures reading alone.
    pack_fields(*s.config, s.config->objects[0], s.record.data(), w);
    std::vector<u8> out(s.record.size());
    const NetworkObjectDef &o = s.config->objects[0];
    for (auto _ : state) {
        BitReader r(buffer, w.size());
        unpack_fields(*s.config, o.fields, o.field_count, out.data(), r);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume that the unpacked bytes are read, which keeps the stores of
        // every iteration.
        benchmark::ClobberMemory();
    }
    if (!read_back_matches(out.data(), s.record, false)) state.SkipWithError("wrong unpacked record");
}

void unpack_memcpy(benchmark::State &state) {
    Setup &s = setup();
    // The stream is a separate copy of the record, so the baseline moves bytes between two buffers
    // as the codec does.
    std::vector<u8> stream(s.record), out(s.record.size());
    for (auto _ : state) {
        const u8 *in = stream.data();
        u8 *to = out.data();
        for (u32 size : FIELD_BYTES) {
            memcpy(to, in, size);
            to += size, in += size;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (!read_back_matches(out.data(), s.record, true)) state.SkipWithError("wrong copied record");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("pack/ours", pack_ours);
    benchmark::RegisterBenchmark("pack/memcpy", pack_memcpy);
    benchmark::RegisterBenchmark("unpack/ours", unpack_ours);
    benchmark::RegisterBenchmark("unpack/memcpy", unpack_memcpy);
    return bench_ratio::main(argc, argv);
}
