// Path following of the default traverse logic.
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"

namespace Ostra {

template class PathProgressComputer<DefaultTraverseLogic>;
template class TraverseLogicPathFollower<DefaultTraverseLogic>;
template class TargetOnPathComputer<DefaultTraverseLogic>;
template class TraverseLogicShortcutTrajectory<DefaultTraverseLogic>;
template class FindFirstVisiblePositionOnPathQuery<DefaultTraverseLogic>;

} // namespace Ostra
