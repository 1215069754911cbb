#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct DebugGuiDrawData;

// The backend's swap-chain work, beside its RenderDevice: swap chains are found by their window's
// native handle. Render thread only.
class SwapChainBackend {
public:
    enum : u32 { NONE = 0xFFFFFFFF };

    virtual ~SwapChainBackend() = default;
    // The new swap chain's index.
    virtual u32 create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) = 0;
    virtual void destroy_swap_chain(u32 swap_chain) = 0;
    // The first swap chain in use for the window, or NONE.
    virtual u32 find_swap_chain(u64 window) = 0;
    virtual void back_buffer_size(u32 swap_chain, u32 &width, u32 &height) = 0;
    // Leaves fullscreen first.
    virtual void release_swap_chains() = 0;
    virtual void set_fullscreen(u32 swap_chain, bool fullscreen, u32 output) = 0;
    virtual void set_windowed_size(u32 swap_chain, u32 width, u32 height) = 0;
    // Waits for the GPU, then stores the flag for the next presents.
    virtual void set_vsync(u32 swap_chain, bool vsync) = 0;
    virtual void read_back(u32 render_target, u64 first, u64 second) = 0;
    // The device's copy of the debug GUI's draw data, drawn and cleared at its next present.
    virtual DebugGuiDrawData &debug_gui_draw_data() = 0;
    virtual void end_frame() = 0;
    // GPU fences of the frame-stacking limit: made after a present, waited for (and released) later.
    virtual void *create_gpu_fence() = 0;
    virtual void wait_gpu_fence(void *fence) = 0;
};

} // namespace tarrowen
