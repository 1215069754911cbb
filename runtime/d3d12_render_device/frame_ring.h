#pragma once

#include "foundation/os/event.h"
#include "foundation/types.h"

namespace tarrowen {

// The fence the frame ring signals on the GPU's queue and waits on.
class FrameFence {
public:
    virtual ~FrameFence() = default;
    virtual void signal(u64 value) = 0;
    virtual u64 completed_value() = 0;
    virtual os::WaitResult wait(u64 value, u32 timeout_ms) = 0;
};

// Keeps the CPU at most frames in flight - 1 frames ahead of the GPU: each end of frame signals
// the slot's value and waits only when the slot it moves to is still in use on the GPU.
class FrameRing {
public:
    enum : u32 { MAX_FRAMES = 3 };
    // How long a frame may take on the GPU before the process is ended: the renderer's
    // "gpu_timeout"; tests lower it.
    static u32 wait_timeout_ms;

    void reset(FrameFence *fence, u32 frames_in_flight);
    void end_frame();

    FrameFence *fence = nullptr;
    u32 frames = 1;
    u32 frame_index = 0;
    u64 values[MAX_FRAMES] = {};
};

} // namespace tarrowen
