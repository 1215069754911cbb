/*
 * Copies a context's command stream into plain vectors, so a test can check the kinds and payloads
 * of its records in order.
 */
#pragma once

#include "engine/renderer/resources/render_resource_context.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {

// A resource context's records, walked the way the device does.
struct ResourceRecord {
    u32 kind;
    std::vector<u8> payload;
    // Copies bytes, so the offset needs no alignment; offset plus the size of T must stay within
    // the payload.
    template <typename T> T at(u32 offset) const {
        T v;
        memcpy(&v, payload.data() + offset, sizeof v);
        return v;
    }
};

inline std::vector<ResourceRecord> records_of(RenderResourceContext &c) {
    std::vector<ResourceRecord> out;
    // Starting from 0 lets records_of and kinds_of be called repeatedly on one context.
    c.stream.read_position = 0;
    CommandRecord r;
    while (c.stream.next_record(r)) {
        const u8 *p = static_cast<const u8 *>(r.payload);
        out.push_back({r.kind, std::vector<u8>(p, p + r.payload_size)});
    }
    return out;
}

inline std::vector<u32> kinds_of(RenderResourceContext &c) {
    std::vector<u32> out;
    for (const ResourceRecord &r : records_of(c))
        out.push_back(r.kind);
    return out;
}

} // namespace tarrowen::test
