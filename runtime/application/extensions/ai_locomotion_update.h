#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"

namespace tarrowen::extensions {

struct ExtensionModuleState;

// One frame of every registered AI unit: release, frame velocity, root motion, gravity, turning,
// movement by type, replication. `reported` receives the units out of the "position" range or off
// the navigation mesh for good; they are not replicated. `dt` must be above 0.
void ai_locomotion_update(ExtensionModuleState &s, float t, float dt, Array<UnitReference> &reported);

} // namespace tarrowen::extensions
