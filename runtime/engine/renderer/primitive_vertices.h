#pragma once

#include "foundation/collection/array.h"

#include <string.h>

namespace tarrowen {

// The vertices of several keyed lists of primitives in one array, as one vertex buffer draws
// them: each list's vertices form a range, in the order the lists were first given. Replacing a
// list with as many vertices as it had writes them in place; any other count moves the list to the
// end (the later vertices move down), and none removes it.
struct PrimitiveVertices {
    enum : u32 { VERTEX_SIZE = 16 }; // f32 x, y, z; u32 colour

    struct Range {
        u32 id, first, end;
    };

    explicit PrimitiveVertices(Allocator &a) : vertices(a), ranges(a) {}

    u32 vertex_count() const { return vertices.size() / VERTEX_SIZE; }

    // Gives list `id` `count` vertices that `fill(u8 *destination)` writes. Returns the vertices the
    // list had before.
    template <typename Fill> u32 replace(u32 id, u32 count, Fill fill) {
        u32 at = 0;
        while (at < ranges.size() && ranges[at].id != id)
            ++at;
        u32 old = 0;
        if (at < ranges.size()) {
            const Range r = ranges[at];
            old = r.end - r.first;
            if (old == count) {
                if (count) fill(vertices.data() + u64(r.first) * VERTEX_SIZE);
                return old;
            }
            u8 *base = vertices.data();
            memmove(base + u64(r.first) * VERTEX_SIZE, base + u64(r.end) * VERTEX_SIZE,
                    u64(vertices.size()) - u64(r.end) * VERTEX_SIZE);
            vertices.resize(vertices.size() - old * VERTEX_SIZE);
            for (u32 i = at + 1; i < ranges.size(); ++i) {
                ranges[i].first -= old;
                ranges[i].end -= old;
            }
            memmove(ranges.data() + at, ranges.data() + at + 1, sizeof(Range) * u64(ranges.size() - at - 1));
            ranges.pop_back();
        }
        if (count) {
            const u32 first = vertex_count();
            vertices.resize(vertices.size() + count * VERTEX_SIZE);
            fill(vertices.data() + u64(first) * VERTEX_SIZE);
            ranges.push_back({id, first, first + count});
        }
        return old;
    }

    Array<u8> vertices;
    Array<Range> ranges;
};

} // namespace tarrowen
