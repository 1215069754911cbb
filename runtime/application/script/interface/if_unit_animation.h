#pragma once

#include "application/script/interface/script_binding.h"

// The animation functions of the `Unit` module, in the three runs the module registers them in.
namespace tarrowen::unit_animation_script {

extern const ScriptFunction simple_animations_and_events[13];
extern const ScriptFunction state_machines[24];
extern const ScriptFunction constraint_enable[1];

} // namespace tarrowen::unit_animation_script
