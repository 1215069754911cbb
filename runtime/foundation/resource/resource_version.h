#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct InputArchive;

// Compiled data from another compiler generation must stop the engine with an explanation instead
// of being misread. Ends the process with the shared version message.
[[noreturn]] void resource_version_error(const char *type_name, u32 wanted, u32 found);

// Reads the version word that opens compiled data and requires it to be `version`. Readers that
// accept a range of versions read and compare it themselves.
void check_resource_version(InputArchive &archive, const char *type_name, u32 version);

} // namespace tarrowen
