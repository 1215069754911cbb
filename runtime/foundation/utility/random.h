#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The process-wide random state, 0 until the engine main seeds it. Every user advances it in place
// as state = state * 1664525 + 1013904223 and uses the new state; there is no lock.
u32 &global_random();
// One step of the process-wide state, safe from any thread; returns the new state.
u32 global_random_step();

// The seed of a new effect instance, safe from any thread: steps the process-wide state with an
// atomic compare-and-swap, XORs the new state into a process-wide seed counter and returns the
// counter's new value.
u32 draw_instance_seed();
// For tests: the seed counter back to 0.
void reset_instance_seeds();

// A fresh 64-bit seed from the PATH variable, the time, the process and thread ids and the
// performance counter.
u64 random_seed();

} // namespace tarrowen
