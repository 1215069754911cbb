#pragma once

// Reads the particle world's state records back out of a change stream.
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/command_stream.h"

#include <cstring>
#include <utility>
#include <vector>

namespace tarrowen::test {

struct ParticleRecord {
    u32 kind;
    u32 payload_offset; // from the stream's start
    std::vector<u8> payload;

    template <typename T> T at(size_t offset) const {
        T v;
        memcpy(&v, payload.data() + offset, sizeof v);
        return v;
    }
};

// The records of the particle world class in the stream, in order.
inline std::vector<ParticleRecord> particle_records(CommandStream &stream) {
    std::vector<ParticleRecord> out;
    stream.read_position = 0;
    CommandRecord r;
    while (stream.next_record(r)) {
        u32 klass;
        memcpy(&klass, r.payload, 4);
        if (klass != render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD]) continue;
        const u8 *p = static_cast<const u8 *>(r.payload);
        out.push_back({r.kind, u32(p - stream.data), std::vector<u8>(p, p + r.payload_size)});
    }
    return out;
}

} // namespace tarrowen::test
