#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The machine's id (/etc/machine-id: 32 hexadecimal digits), terminated. Returns the bytes it
// needs with the terminator, 0 when the system has none; writes only when they fit `capacity`.
u32 machine_id(char *out, u32 capacity);

} // namespace tarrowen::os
