#pragma once

#include "foundation/os/process.h"

namespace tarrowen::test {

// A fuzz target takes the engine's fatal errors as this exception, so that an input the readers
// refuse ends the run of that input instead of the process.
struct FatalError {};

inline void throw_fatal_errors() {
    os::set_exit_hook([](u32) { throw FatalError{}; });
}

} // namespace tarrowen::test
