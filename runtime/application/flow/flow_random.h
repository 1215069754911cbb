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

// A 15-bit sequence of the C runtime's shape (0 to 32767 on every platform), seeded 1; tests set
// its state back to 1.
u32 &random15_state();
u32 random15();

} // namespace flow
} // namespace tarrowen
