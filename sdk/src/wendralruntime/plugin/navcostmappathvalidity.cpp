// The validity checks of path following with the plug-in's cost-map traverse logic.
#include "wendralruntime/path/pathvalidityintervalimpl.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"

namespace Ostra {

OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(wendral_plugin::NavCostMapTraverseLogicThroughPointer)

} // namespace Ostra
