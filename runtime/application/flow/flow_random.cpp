#include "application/flow/flow_random.h"

namespace tarrowen {
namespace flow {

u32 &random_state() {
    // A function-local static: its first use is thread-safe.
    static u32 state = 0;
    return state;
}

u32 random_step() {
    u32 &state = random_state();
    state = state * 1664525u + 1013904223u;
    return state;
}

float random_unit() {
    return float(random_step()) * 2.3283064e-10f;
}

} // namespace flow
} // namespace tarrowen
