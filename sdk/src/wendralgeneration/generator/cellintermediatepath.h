#pragma once

#include "wendralruntime/strings/string.h"

namespace Ostra {

// Where a cell's intermediate file of the given name goes, relative to the run's output:
// "Intermediates/Cell_<x>_<y>.<name>".
String CellIntermediatePath(i32 cellX, i32 cellY, const char *name);

} // namespace Ostra
