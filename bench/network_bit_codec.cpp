// Packing and unpacking a typical replicated object record (VECTOR3 3x16 bits, QUATERNION 32,
// FLOAT 12, BOOL, INT 8, UINT64) beside a baseline that copies each field's unpacked bytes into a
// byte stream without quantising.
#include "bench_ratio.h"

#include "application/network/game_session_common.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>

using namespace tarrowen;

namespace {

u32 bits_of(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

struct Setup {
    Setup() {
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
        o.data_size = fields_size(*config, o.fields, 6);
        record.resize(o.data_size);
        const float position[3] = {12.5f, -300.25f, 42.0f}, rotation[4] = {0.1f, 0.7f, -0.1f, 0.7f},
                    speed = 37.5f;
        const u32 flag = 1;
        const i32 count = -17;
        const u64 owner = 0x1122334455667788ull;
        u8 *at = record.data();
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

void pack_ours(benchmark::State &state) {
    Setup &s = setup();
    u8 buffer[128];
    for (auto _ : state) {
        BitWriter w(buffer, sizeof(buffer));
        pack_fields(*s.config, s.config->objects[0], s.record.data(), w);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(w.current);
    }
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
}

void unpack_ours(benchmark::State &state) {
    Setup &s = setup();
    u8 buffer[128];
    BitWriter w(buffer, sizeof(buffer));
    pack_fields(*s.config, s.config->objects[0], s.record.data(), w);
    std::vector<u8> out(s.record.size());
    const NetworkObjectDef &o = s.config->objects[0];
    for (auto _ : state) {
        BitReader r(buffer, w.size());
        unpack_fields(*s.config, o.fields, o.field_count, out.data(), r);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void unpack_memcpy(benchmark::State &state) {
    Setup &s = setup();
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
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("pack/ours", pack_ours);
    benchmark::RegisterBenchmark("pack/memcpy", pack_memcpy);
    benchmark::RegisterBenchmark("unpack/ours", unpack_ours);
    benchmark::RegisterBenchmark("unpack/memcpy", unpack_memcpy);
    return bench_ratio::main(argc, argv);
}
