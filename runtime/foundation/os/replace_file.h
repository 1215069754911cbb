#pragma once

#include "foundation/os/file.h"

// Replacing a file without a moment in which neither the old nor the new one is whole.
namespace tarrowen::os {

// Has the system write the file's data through to the device. False on failure (errno tells).
bool sync_file(FileHandle file);

// Moves `from` onto `to` in one step, replacing a file that is there. Returns 0 or the error.
u32 replace_file(const char *from, const char *to);

} // namespace tarrowen::os
