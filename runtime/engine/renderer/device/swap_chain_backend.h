#pragma once

#include "engine/renderer/device/display_adapters.h"

namespace tarrowen {

struct DebugGuiDrawData;
struct render_settings;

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

    // Display work the main thread asks of the device; a backend without displays keeps the
    // defaults. The adapters with their outputs, made from `a`:
    virtual void list_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) {
        (void)a;
        (void)list;
    }
    // Adjusts the render configuration's caps and settings to what the device supports.
    virtual void adjust_render_config(render_settings &caps, render_settings &settings) {
        (void)caps;
        (void)settings;
    }
    // Whether the window's swap chain is fullscreen, and on which output of the adapter.
    virtual bool window_fullscreen(u64 window) { return (void)window, false; }
    virtual u32 window_fullscreen_output(u64 window) { return (void)window, 0; }
    // The display settings changed: the swap chains are rebuilt before the next dispatch.
    virtual void display_settings_changed() {}
};

} // namespace tarrowen
