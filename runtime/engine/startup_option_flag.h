#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Raised once by the engine main when its start-up option is given. New physics worlds then keep the
// physics layer's default broad phase, and the static shadow map takes every caster.
extern u8 startup_option_flag;

} // namespace tarrowen
