#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The process-wide random state, 0 until the engine main seeds it. Every user advances it in place
// as state = state * 1664525 + 1013904223 and uses the new state; there is no lock.
u32 &global_random();

// A fresh 64-bit seed from the PATH variable, the time, the process and thread ids and the
// performance counter.
u64 random_seed();

} // namespace tarrowen
