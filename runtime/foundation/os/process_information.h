#pragma once

#include "foundation/collection/array.h"

namespace tarrowen::os {

// The process's arguments as the system keeps them, the program first: each one UTF-8 and
// terminated by 0, one after the other. Appended to `out`; false when they cannot be read.
bool read_command_line(Array<char> &out);

u32 current_process_id();

} // namespace tarrowen::os
