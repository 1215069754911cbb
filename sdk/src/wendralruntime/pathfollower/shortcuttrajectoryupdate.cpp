#include "wendralruntime/pathfollower/shortcuttrajectory.h"

namespace Ostra {

void ShortcutTrajectory::Update(float simulationTimeStep, u32 frame) {}

void ShortcutTrajectory::SendVisualDebug(VisualDebugServer *server, u32 frame) {}

void ShortcutTrajectory::RemoveVisualDebug(VisualDebugServer *server) {}

} // namespace Ostra
