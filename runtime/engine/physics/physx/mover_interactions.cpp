/*
 * Nudges overlapping movers apart by adding to their pending displacements. resolve boxes each
 * mover's capsule, sorts the boxes along x and sweeps them for candidate pairs; push_apart then
 * measures the capsules themselves. Positions are only read, so a pair's push doesn't depend on
 * pairs handled earlier, and pushes from several neighbours add up.
 */
#include "engine/physics/mover.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <algorithm>

namespace tarrowen {

using physx::PxVec3;

namespace {

struct CandidateBox {
    physx::PxBounds3 bounds;
    u32 mover;
};

bool overlaps(const physx::PxBounds3 &a, const physx::PxBounds3 &b) {
    return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
           b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

// Segments centred on the foot point, for both movers alike.
void foot_segment(const Mover &m, PxVec3 &start, PxVec3 &end) {
    const PxVec3 foot(m.position.x, m.position.y, m.position.z), half = m.up * (m.height * 0.5f);
    start = foot - half, end = foot + half;
}

} // namespace

PxVec3 Mover::push_apart(const Mover &a, const Mover &b, float dt) {
    PxVec3 a0, a1, b0, b1;
    foot_segment(a, a0, a1);
    foot_segment(b, b0, b1);
    // From A's closest point to B's.
    const PxVec3 v = mover_collision::segment_segment_vector(a0, a1, b0, b1);
    const float d = v.magnitude(), sum = a.radius + b.radius;
    // Written negated so that a NaN distance also gives no push; capsules that just touch are left
    // alone too.
    if (!(d < sum)) return {0, 0, 0};
    PxVec3 direction = -v;
    // Dropping the part along A's up keeps the push from lifting or sinking A. If nothing remains,
    // as with one mover straight above the other, the length test avoids dividing by zero and the
    // push is zero.
    direction = direction - a.up * direction.dot(a.up);
    const float length = direction.magnitude();
    direction = length > 0 ? direction * (1.0f / length) : PxVec3(0, 0, 0);
    // Each mover takes half. With an overlap of 0.3 and dt 0.1 the cap is 0.4, so each moves 0.15;
    // with dt 0.05 the cap of 0.2 wins and each moves 0.1.
    return direction * (std::min(4 * dt, sum - d) * 0.5f);
}

namespace mover_interactions {

void resolve(Mover *const *movers, u32 count, float dt) {
    memory_globals::NewDeleteTrapOff trap;
    TempAllocator scratch;
    Array<CandidateBox> boxes(scratch);
    for (u32 i = 0; i < count; ++i) {
        const Mover &m = *movers[i];
        const PxVec3 foot(m.position.x, m.position.y, m.position.z), h = m.up * (m.height * 0.5f);
        const PxVec3 extent(std::abs(h.x) + m.radius, std::abs(h.y) + m.radius, std::abs(h.z) + m.radius);
        boxes.push_back({{foot - extent, foot + extent}, i});
    }
    // Sorting by minimum x lets the inner loop stop at the first box starting beyond the current
    // one's maximum x, since later boxes start no nearer.
    std::sort(boxes.begin(), boxes.end(), [](const CandidateBox &a, const CandidateBox &b) {
        return a.bounds.minimum.x < b.bounds.minimum.x;
    });
    // Pairs are (earlier, later) in sorted order; with one-sided masks that order decides.
    for (u32 i = 0; i < boxes.size(); ++i)
        for (u32 j = i + 1; j < boxes.size() && boxes[j].bounds.minimum.x <= boxes[i].bounds.maximum.x; ++j) {
            if (!overlaps(boxes[i].bounds, boxes[j].bounds)) continue;
            Mover &a = *movers[boxes[i].mover], &b = *movers[boxes[j].mover];
            if (!(a.collides_with_mask & b.group_mask)) continue;
            const PxVec3 push = Mover::push_apart(a, b, dt);
            a.pending_displacement = {a.pending_displacement.x + push.x, a.pending_displacement.y + push.y,
                                      a.pending_displacement.z + push.z};
            b.pending_displacement = {b.pending_displacement.x - push.x, b.pending_displacement.y - push.y,
                                      b.pending_displacement.z - push.z};
        }
}

} // namespace mover_interactions
} // namespace tarrowen
