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

u32 &random15_state() {
    static u32 state = 1;
    return state;
}

u32 random15() {
    u32 &state = random15_state();
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

} // namespace flow
} // namespace tarrowen
