#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The logical processors the system has online; at least 1.
u32 logical_processor_count();

} // namespace tarrowen::os
