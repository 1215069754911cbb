// Path following with the game-kit traverse logic, which reads its data through the record path
// following hands its queries.
#include "wendralgamekit/gametraverselogicqueries.h"
#include "wendralruntime/path/pathvalidityintervalimpl.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"

namespace Ostra {

OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(GameTraverseLogicThroughPointer)

template class PathProgressComputer<GameTraverseLogicThroughPointer>;
template class TraverseLogicPathFollower<GameTraverseLogicThroughPointer>;
template class TargetOnPathComputer<GameTraverseLogicThroughPointer>;
template class TraverseLogicShortcutTrajectory<GameTraverseLogicThroughPointer>;
template class FindFirstVisiblePositionOnPathQuery<GameTraverseLogicThroughPointer>;

} // namespace Ostra
