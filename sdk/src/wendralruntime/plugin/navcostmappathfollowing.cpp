// Path following with the plug-in's cost-map traverse logic, which reads its data through the
// record path following hands its queries.
#include "wendralruntime/path/pathvalidityintervalimpl.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"

namespace Ostra {

using wendral_plugin::NavCostMapTraverseLogicThroughPointer;

OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(NavCostMapTraverseLogicThroughPointer)

template class PathProgressComputer<NavCostMapTraverseLogicThroughPointer>;
template class TraverseLogicPathFollower<NavCostMapTraverseLogicThroughPointer>;
template class TargetOnPathComputer<NavCostMapTraverseLogicThroughPointer>;
template class TraverseLogicShortcutTrajectory<NavCostMapTraverseLogicThroughPointer>;
template class FindFirstVisiblePositionOnPathQuery<NavCostMapTraverseLogicThroughPointer>;

} // namespace Ostra
