#pragma once

#include "foundation/memory/memory_globals.h"
#include "foundation/os/thread.h"

namespace tarrowen {

// Held by every entry point that reaches the graphics driver: the driver's own code (its shader
// compiler is C++) uses the global operators, and the threads it starts must not take the
// calling thread's name (the render thread's above all).
struct D3D12DriverCall {
    memory_globals::NewDeleteTrapOff trap;
    os::ThreadNameHidden name;
};

} // namespace tarrowen
