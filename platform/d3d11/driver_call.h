#pragma once

#include "foundation/memory/memory_globals.h"
#include "foundation/os/thread.h"

namespace tarrowen::d3d11 {

// Held around every call that may reach the Vulkan driver's own code (device and pipeline
// creation, submission, waits): its compiler is C++ and uses the global operators, and threads it
// starts must not take the calling thread's name.
struct DriverCall {
    memory_globals::NewDeleteTrapOff trap;
    os::ThreadNameHidden name;
};

// Command recording only reaches vkd3d's C code, which may still allocate through the driver:
// the trap is suspended, the thread name is left alone (that costs two system calls).
struct RecordCall {
    memory_globals::NewDeleteTrapOff trap;
};

} // namespace tarrowen::d3d11
