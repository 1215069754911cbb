/*
 * Turns a wrapping 32-bit random state into an index: state 0 becomes 1013904223, which draws 23
 * of 100.
 */
#include "application/entity/component_maintenance.h"

#include "foundation/utility/random.h"

namespace tarrowen {

u32 draw_component_index(u32 &state, u32 n) {
    state = state * 1664525u + 1013904223u;
    return u32(double(state) * (1.0 / 4294967296.0) * double(n));
}

u32 &component_random_state() {
    return global_random();
}

} // namespace tarrowen
