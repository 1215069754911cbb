#pragma once

#include "application/entity/entity.h"

namespace tarrowen {

// Advances `state` (state * 1664525 + 1013904223) and draws an index in [0, n):
// trunc(state x 2^-32 x n) in double precision. The component managers' maintenance draws from the
// process-wide `global_random`; the tag component from copies of it.
u32 draw_component_index(u32 &state, u32 n);

// The process-wide random state, for the steps below.
u32 &component_random_state();

// One collection step over instances [1, count): from a random instance on, releases the run of
// instances whose entities are dead, stopping at a hole, a live entity or the wrap to 0.
template <typename Alive, typename Release>
void collect_dead_step(u32 count, const u32 *entity_of, Alive alive, Release release) {
    u32 r = draw_component_index(component_random_state(), count);
    if (r == 0) return;
    for (;;) {
        const Entity e = entity_of[r];
        if (e == 0 || alive(e)) return;
        release(r);
        r = (r + 1) % count;
        if (r == 0) return;
    }
}

// One compaction step: from a random hole on, moves the last instance into each hole of the run;
// `fill(hole, last)` moves it and the count drops by one each time.
template <typename Fill> void compact_step(u32 &count, const u32 *entity_of, Fill fill) {
    u32 r = draw_component_index(component_random_state(), count);
    if (r == 0) return;
    for (;;) {
        if (entity_of[r] != 0) return;
        fill(r, count - 1);
        --count;
        r = (r + 1) % count;
        if (r == 0) return;
    }
}

} // namespace tarrowen
