/*
 * Sorts the points along one axis and compares each with those after it until the gap on that axis
 * reaches 2d, then checks the other two axes. An axis along which the points are well spread keeps
 * these runs short.
 */
#include "engine/physics/flock.h"

#include "foundation/collection/stable_sort.h"
#include "foundation/memory/temp_allocator.h"

// Sweep and prune along one axis over boxes of half size d.
namespace tarrowen {

namespace {

struct SweepRecord {
    float first, second, third;
    u32 index;
};

} // namespace

void Flock::find_intersecting_pairs(const Vector3 *points, u32 count, float d, u32 axis,
                                    Array<FlockPair> &out) {
    TempAllocator scratch;
    Array<SweepRecord> records(scratch);
    records.resize(count + 1);
    for (u32 i = 0; i < count; ++i) {
        const float c[3] = {points[i].x, points[i].y, points[i].z};
        // The axes rotate from the chosen one: axis 1 sorts by y, then checks z and x.
        records[i] = {c[axis % 3], c[(axis + 1) % 3], c[(axis + 2) % 3], i};
    }
    // The last record ends every sweep.
    records[count] = {3.4028235e38f, 0, 0, 0xFFFFFFFF};
    stable_sort(records.data(), count,
                [](const SweepRecord &a, const SweepRecord &b) { return a.first < b.first; });
    const float reach = 2 * d;
    for (u32 i = 0; i < count; ++i) {
        const SweepRecord &a = records[i];
        for (u32 j = i + 1; j < count && records[j].first - a.first < reach; ++j) {
            const float s = records[j].second - a.second, t = records[j].third - a.third;
            // The sort fixes the sign on the first axis alone, so these need both bounds. Boxes
            // that just touch are left out: with d = 1, points 2 apart don't pair.
            if (-reach < s && s < reach && -reach < t && t < reach)
                out.push_back({a.index, records[j].index});
        }
    }
}

} // namespace tarrowen
