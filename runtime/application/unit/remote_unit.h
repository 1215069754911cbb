#pragma once

namespace tarrowen {

class Unit;

// Readies a unit that mirrors another peer's game object: its simulated bodies turn kinematic (the
// owner's poses drive them), and its free nodes (roots and detached nodes after the first) hang
// under node 0 at their current poses, so that moving the root moves the whole mirror.
void prepare_remote_unit(Unit &unit);

} // namespace tarrowen
