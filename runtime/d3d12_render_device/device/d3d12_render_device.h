#pragma once

#include "application/rendering/render_commands.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/frame_ring.h"
#include "dxgi/dxgi.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/settings.h"
#include "foundation/collection/array.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class d3d12_command_list_factory;
class d3d12_resource_context;
class ParallelDispatcher;
struct RecordingState;

// One window's swap chain with the records of its back buffers, made when its back-buffer target
// is allocated.
struct D3D12SwapChain {
    enum : u32 { MAX_BUFFERS = 3 };
    u64 window = 0;
    IDXGISwapChain3 *swap_chain = nullptr;
    bool in_use = false;
    bool fullscreen = false;
    u32 width = 0, height = 0;
    u32 current_back_buffer = 0;
    // The buffer presented last, which a read-back of the window gives (the current one holds an
    // older frame); NONE until a frame of the buffers' size was presented.
    u32 presented_back_buffer = 0xFFFFFFFF;
    d3d12_gpu_record back_buffers[MAX_BUFFERS] = {};
    u32 back_buffer_count = 0;
    u32 back_buffer_handle = 0xFFFFFFFF; // the back-buffer target the records carry
};

// An object released once the GPU has passed the present that followed its release.
struct DeferredRelease {
    void *object;
    Allocator *allocator;
    void (*release)(Allocator *allocator, void *object);
    u64 value;
};

// The Direct3D 12 render device: the factory, adapter, device, three queues and the fences that
// pace frames, release objects late and wait for the GPU. Driven from the render thread.
class D3D12RenderDevice final : public RenderDevice, public SwapChainBackend {
public:
    D3D12RenderDevice(Allocator &backing, void *job_manager, void *render_interface);
    ~D3D12RenderDevice() override;

    // Every adapter with its outputs and their distinct display modes.
    static void enumerate_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list);

    bool open(const void *renderer_settings) override;
    void present(u32 swap_chain) override;
    void update_resources(u32 count, RenderResourceContext *const *contexts) override;
    void dispatch_render_contexts(u32 count, RenderContext *const *contexts) override;
    void wait_for_gpu_idle() override;
    void resize_swap_chain_implementation(u32 swap_chain, u32 width, u32 height) override;
    void alloc(RenderResource *description) override;
    void dealloc(RenderResource *description) override;
    void reserved_slot_20() override {}
    void reserved_slot_21() override {}

    IDXGIOutput *output(u32 index);
    // Fills what the render configuration asks of the device into the caps and render settings;
    // settings a table does not hold stay absent.
    void apply_render_config(render_settings &caps, render_settings &settings);

    // SwapChainBackend
    u32 create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) override;
    void destroy_swap_chain(u32 swap_chain) override;
    u32 find_swap_chain(u64 window) override;
    void back_buffer_size(u32 swap_chain, u32 &width, u32 &height) override;
    void release_swap_chains() override;
    void set_fullscreen(u32 swap_chain, bool fullscreen, u32 output) override;
    void set_windowed_size(u32 swap_chain, u32 width, u32 height) override;
    void set_vsync(u32 swap_chain, bool vsync) override;
    bool is_fullscreen(u64 window);
    // The adapter output the window's swap chain is fullscreen on: 0 for an unknown window, -1
    // when windowed or when the output is not the adapter's.
    i32 fullscreen_output_index(u64 window);
    void read_back(u32 render_target, u64 first, u64 second) override;
    DebugGuiDrawData &debug_gui_draw_data() override;
    void end_frame() override;
    void *create_gpu_fence() override { return nullptr; }
    void wait_gpu_fence(void *) override {}
    // The render interface's display work, over the operations above.
    void list_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) override {
        enumerate_adapters(a, list);
    }
    void adjust_render_config(render_settings &caps, render_settings &settings) override {
        apply_render_config(caps, settings);
    }
    bool window_fullscreen(u64 window) override { return is_fullscreen(window); }
    u32 window_fullscreen_output(u64 window) override { return u32(fullscreen_output_index(window)); }
    void display_settings_changed() override { swap_chains_changed = true; }

    // The records of the swap chain's back buffers; the description takes the chain's size and
    // engine format.
    void create_back_buffers(RenderTargetDescription &description);
    // Releases them at once (a resize needs the buffers unreferenced); the count becomes 0.
    void release_back_buffers(u32 swap_chain);
    // The engine format of a back buffer of this format: 27 for 10-bit RGB, else 0.
    static u32 back_buffer_format(DXGI_FORMAT format);

    void defer_release(void *object, Allocator *allocator, void (*release)(Allocator *, void *));
    void process_deferred_releases();
    // Releases every deferred object now: only once the GPU is idle (shutdown).
    void release_deferred_at_idle();
    // The render target's pixels in `allocator` (BGRA for RGBA8 targets), or null for a handle
    // that names no target.
    void read_back_render_target(u32 render_target, Allocator &allocator, void **out);
    // The back buffer a swap chain presents next, and its render-target view.
    ID3D12Resource *current_back_buffer(u32 swap_chain, D3D12_CPU_DESCRIPTOR_HANDLE *rtv);

    // Window handles reach the device as the engine's window pointers; the swap chain needs the
    // native window behind it. Null (the default) keeps the handle as it is.
    static void *(*native_window)(u64 window);
    // Tests inject a present result.
    HRESULT (*present_override)(IDXGISwapChain3 *swap_chain, UINT sync, UINT flags) = nullptr;

    ChildAllocator allocator;
    void *job_manager;
    void *render_interface;
    ID3D12Device *device = nullptr;
    IDXGIFactory2 *factory = nullptr;
    ID3D12CommandQueue *direct_queue = nullptr, *copy_queue = nullptr, *compute_queue = nullptr;
    ID3D12Fence *deferred_release_fence = nullptr;
    Array<DeferredRelease> pending_releases, waiting_releases;
    u32 feature_level = 0;
    bool tearing_supported = false;
    bool vsync = false;
    bool hdr = false;
    bool swap_chains_changed = false;
    Array<D3D12SwapChain> swap_chain_entries;
    u64 deferred_release_next_value = 1;
    IDXGIOutput *current_output = nullptr;
    IDXGIAdapter *adapter = nullptr;
    u32 frames_in_flight = 2;
    ID3D12Fence *frame_fence = nullptr;
    FrameRing frame_ring;
    ID3D12Fence *idle_fence = nullptr;
    u64 idle_fence_values[FrameRing::MAX_FRAMES] = {};
    os::EventObject idle_event;
    os::EventObject frame_event;
    DebugGuiDrawData gui_draw_data = {};
    // Shader visible, 128 views: the debug GUI's font and the engine textures it shows.
    ID3D12DescriptorHeap *gui_heap = nullptr;
    d3d12_command_list_factory *command_list_factory = nullptr;
    d3d12_resource_context *resources = nullptr;
    // This device opened the memory services (there is one set per process).
    bool memory_services_open = false;
    // The pooled recording states of the render-context dispatch: released targets and resized
    // swap chains are forgotten in each.
    Array<RecordingState *> recording_states;
    ParallelDispatcher *dispatcher = nullptr;
    // The first of the device's command kinds, as the render interface numbers them.
    u32 device_command_base = 22;

private:
    class QueueFence;
    QueueFence *frame_fence_seam = nullptr;
};

} // namespace tarrowen
