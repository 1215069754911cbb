#pragma once

#include "foundation/types.h"

// Flow's own random sequence, apart from the process-wide one: it starts at 0 and nothing reseeds
// it, so every run draws the same numbers.
namespace tarrowen {
namespace flow {

// The state; tests set it back to 0.
u32 &random_state();
// Advances the state and returns it.
u32 random_step();
// One draw as u = state x 2^-32 in [0, 1).
float random_unit();

} // namespace flow
} // namespace tarrowen
