#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra::Os {

// False when the path cannot be read; the outputs are then untouched.
bool GetFileTimesAndSize(const char *path, i64 &modifyTime, i64 &accessTime, i64 &size);

} // namespace Ostra::Os
