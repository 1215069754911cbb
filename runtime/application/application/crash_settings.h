#pragma once

#include "foundation/types.h"

// The crash server that the settings name for crash report uploads.
namespace tarrowen {

enum : u32 { CRASH_SERVER_NAME_SIZE = 128 };

// Keeps at most 127 bytes of the name, cut at a character boundary; null changes nothing.
void set_crash_server(const char *name);
// Empty until a name is set.
const char *crash_server();

} // namespace tarrowen
