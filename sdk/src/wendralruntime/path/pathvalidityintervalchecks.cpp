// The validity checks of the default traverse logic.
#include "wendralruntime/path/pathvalidityintervalimpl.h"

namespace Ostra {

OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(DefaultTraverseLogic)

} // namespace Ostra
