#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Writes the readable form of a C++ symbol name (the common ABI's mangling) into `out`, as the
// runtime's own demangler would. Allocates nothing and takes no lock, so a crash report may use it
// inside a signal handler, also when the fault happened under the allocator's lock. False when the
// name uses a form it does not know (templates in expressions, function and array types ...) or
// the text does not fit; the caller then shows the name as it stands.
bool demangle(const char *mangled, char *out, u32 size);

} // namespace tarrowen::os
