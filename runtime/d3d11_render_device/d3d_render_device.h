#pragma once

#include "application/rendering/render_commands.h"
#include "d3d11/d3d11.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/settings.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class D3DRenderContext;
class D3DResourceManager;
class InstanceMerger;
struct CommandEntry;
struct JobKernel;

// How a deferred dispatch of `n` sorted entries is cut: `per` entries a job (at least 10, at most
// n), `jobs` jobs (at most 20); job i covers [per * i, min(per * (i + 1), n)).
struct DeferredSplit {
    u32 per, jobs;
};
DeferredSplit deferred_split(u32 n);
// Each job's prologue: the last raw command range (entry kind bit 0) of the slice before it, else
// the prologue of the job before; job 0's is empty (size 0).
void deferred_prologues(const CommandEntry *entries, const DeferredSplit &split, CommandEntry *prologues);

// Reports name the device's source by a fixed path, whatever the build's layout.
inline const char *const D3D_RENDER_DEVICE_SOURCE = "runtime/d3d11_render_device/d3d_render_device";

// One window's swap chain.
struct SwapChainEntry {
    u64 window = 0;
    IDXGISwapChain *swap_chain = nullptr;
    u8 owned = 1;
    u8 in_use = 0;
    u8 occluded = 0; // the last present reported the window occluded
};

// The Direct3D 11 render device: adapters, the device and its immediate context, the resource
// manager and the main render context. Constructed on the main thread, driven from the render
// thread afterwards.
class D3DRenderDevice final : public RenderDevice, public SwapChainBackend {
public:
    D3DRenderDevice(Allocator &backing, void *job_manager, void *render_interface);
    ~D3DRenderDevice() override;

    // Every adapter with its outputs and their distinct display modes.
    static void enumerate_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list);
    // Writes the obtained feature level into an empty "feature_level" string and whether stereo
    // is on into "nv_stereo"; other settings stay as they are.
    void update_render_settings(render_settings &settings);

    // The device's text of a result code; with a device a removed device names its reason. Codes
    // outside the table are "%#x" in one static buffer, valid until the next such call.
    static const char *hresult_name(u32 hr, ID3D11Device *device);
    // "DX9_1" to "DX11_0"; "" for any other level.
    static const char *feature_level_name(u32 level);

    bool open(const void *renderer_settings) override;
    void present(u32 swap_chain) override;
    void update_resources(u32 count, RenderResourceContext *const *contexts) override;
    void dispatch_render_contexts(u32 count, RenderContext *const *contexts) override;
    void wait_for_gpu_idle() override;
    // The render setting "use_deferred_contexts" (false without render settings).
    static bool deferred_contexts_enabled();
    // Records the sorted entries on deferred contexts over jobs and executes their command lists
    // on the immediate context in job order.
    void dispatch_deferred(u32 n, const CommandEntry *sorted);
    // One job of dispatch_deferred: its prologue and range on its own render context, then the
    // recorded command list into that context.
    static void parallel_dispatch_job(JobKernel *job);
    // Ends the pooled render contexts and their deferred contexts (while the main context lives:
    // their batches release buffers through it).
    void release_deferred_pool();
    void resize_swap_chain_implementation(u32 swap_chain, u32 width, u32 height) override;
    void alloc(RenderResource *description) override;
    void dealloc(RenderResource *description) override;
    void reserved_slot_20() override {}
    void reserved_slot_21() override {}

    // Windows and frames. A window of 0 gets a chain without a window (its frames can be read
    // back). Failures of creation, GetDesc and ResizeBuffers are fatal.
    u32 create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) override;
    void release_swap_chain(u32 index);
    void release_all_swap_chains();
    // A negative output lets DXGI choose (or keeps the current output).
    void set_fullscreen_output(u32 index, bool fullscreen, i32 output);
    void set_resolution(u32 index, u32 width, u32 height);
    bool is_fullscreen(u64 window);
    u32 fullscreen_output_index(u64 window);
    IDXGIOutput *output_by_index(u32 index);
    // The chain at `index` when it is in use, else null.
    IDXGISwapChain *swap_chain(u32 index);
    // An event query ended on the immediate context; the caller owns it until it waits for it.
    void create_fence(ID3D11Query **fence);
    // Returns once the GPU has passed the fence (or a failure says it never will), then releases it.
    void wait_for_fence(ID3D11Query *fence);
    // A render target's texels in `allocator` (B, G, R, A for the R8G8B8A8 family); null for a
    // handle without a target.
    void read_texture(const RenderTargetDescription &target, Allocator &allocator, void **out);
    // Replaces a render target's texels; R8G8B8A8 data is swizzled in place.
    void write_texture(const RenderTargetDescription &target, void *data);

    // SwapChainBackend
    void destroy_swap_chain(u32 swap_chain) override { release_swap_chain(swap_chain); }
    u32 find_swap_chain(u64 window) override;
    void back_buffer_size(u32 swap_chain, u32 &width, u32 &height) override;
    void release_swap_chains() override { release_all_swap_chains(); }
    void set_fullscreen(u32 swap_chain, bool fullscreen, u32 output) override {
        set_fullscreen_output(swap_chain, fullscreen, i32(output));
    }
    void set_windowed_size(u32 swap_chain, u32 width, u32 height) override {
        set_resolution(swap_chain, width, height);
    }
    void set_vsync(u32 swap_chain, bool vsync) override;
    void read_back(u32 render_target, u64 first, u64 second) override;
    DebugGuiDrawData &debug_gui_draw_data() override { return gui_draw_data; }
    void end_frame() override;
    void *create_gpu_fence() override;
    void wait_gpu_fence(void *fence) override { wait_for_fence(static_cast<ID3D11Query *>(fence)); }
    void list_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) override {
        enumerate_adapters(a, list);
    }
    void adjust_render_config(render_settings &caps, render_settings &settings) override {
        update_render_settings(caps);
        update_render_settings(settings);
    }
    bool window_fullscreen(u64 window) override { return is_fullscreen(window); }
    u32 window_fullscreen_output(u64 window) override { return fullscreen_output_index(window); }

    // Window handles reach the device as the engine's window pointers; the swap chain needs the
    // native window behind it. Null (the default) keeps the handle as it is.
    static void *(*native_window)(u64 window);

    ChildAllocator allocator;
    void *job_manager;
    void *render_interface;
    IDXGIFactory *factory = nullptr;
    IDXGIOutput *fullscreen_output = nullptr;
    IDXGIAdapter *adapter = nullptr;
    DXGI_ADAPTER_DESC adapter_desc = {};
    u32 feature_level = 0;
    u8 vsync = 0;
    u8 nvapi_available = 0;
    void *stereo_handle = nullptr;
    ID3D11Device *device = nullptr;
    u8 device_owned = 1;
    ID3D11DeviceContext *immediate = nullptr;
    u8 immediate_owned = 1;
    ID3D11Debug *debug = nullptr;
    D3DRenderContext *render_context = nullptr;
    // Render contexts on deferred contexts, idle between dispatches; made on demand, never fewer.
    // Each keeps its deferred context and its instance buffer, so a frame makes neither anew.
    Array<D3DRenderContext *> deferred_pool;
    // Gathers batchable draws on the job workers while the main context executes serially.
    InstanceMerger *merger = nullptr;
    u32 sample_count = 1, sample_quality = 0;
    D3DResourceManager *resources = nullptr;
    u64 aftermath_context = 0;
    Array<SwapChainEntry> swap_chains_table;
    DebugGuiDrawData gui_draw_data = {};
};

} // namespace tarrowen
