/*
 * Opens a D3D12 device with its three queues, runs its swap chains and presents their frames, and
 * tears everything down again. open must succeed before rendering work; it builds the memory
 * services, list factory, resource context and dispatcher in order of dependence, and the
 * destructor waits for the GPU before taking them apart. Swap chains live in reusable entries
 * whose back-buffer records are dropped and remade around a resize. Objects the GPU may still use
 * go through defer_release and are freed once a fence signalled on the direct queue has passed.
 * Separate fences serve frame pacing, idle waits and deferred releases, so their values never mix.
 */
#include "d3d12_render_device/device/d3d12_render_device.h"

#include "application/application/renderer_settings.h"
#include "application/rendering/render_interface.h"
#include "d3d12/d3d12.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/d3d12_names.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device/imgui_d3d12.h"
#include "d3d12_render_device/shader/d3d12_pipeline_library_file.h"
#include "dxgi_display/display_adapter_list.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/encoding.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const DEVICE_CHANNEL = "D3D12_RENDER_DEVICE";
// Reports name the device's source by a fixed path, whatever the build's layout.
const char *const SOURCE = "runtime/d3d12_render_device/d3d12_render_device";

// Takes the pointer by reference and nulls it, so releasing twice, or releasing an object that was
// never made, does nothing.
template <typename T> void release(T *&object) {
    if (object) object->Release();
    object = nullptr;
}

// This function and the four after it match the callback signatures in aftermath::DeviceHooks,
// which take untyped pointers; open fills the hooks with them. The casts rely on open passing an
// ID3D12Device.
u32 removed_reason(void *device) {
    return u32(static_cast<ID3D12Device *>(device)->GetDeviceRemovedReason());
}
void *create_fence(void *device) {
    ID3D12Fence *fence = nullptr;
    static_cast<ID3D12Device *>(device)->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence,
                                                     (void **)&fence);
    return fence;
}
u64 completed_value(void *fence) {
    return static_cast<ID3D12Fence *>(fence)->GetCompletedValue();
}
void signal(void *queue, void *fence, u64 value) {
    static_cast<ID3D12CommandQueue *>(queue)->Signal(static_cast<ID3D12Fence *>(fence), value);
}
void release_object(void *object) {
    static_cast<IUnknown *>(object)->Release();
}

} // namespace

// The frame fence as the frame ring sees it: signalled on the direct queue, waited on through
// the device's event so that the wait can time out.
class D3D12RenderDevice::QueueFence final : public FrameFence {
public:
    // The queue, fence and event are borrowed without adding references. The device's destructor
    // therefore deletes this object before it releases the fence and queue and closes the event.
    QueueFence(ID3D12CommandQueue *q, ID3D12Fence *f, os::EventObject &e) : queue(q), fence(f), event(e) {}
    void signal(u64 value) override { queue->Signal(fence, value); }
    u64 completed_value() override { return fence->GetCompletedValue(); }
    os::WaitResult wait(u64 value, u32 timeout_ms) override {
        // If the fence has already reached the value, D3D12 sets the event at once, so a late wait
        // does not hang.
        fence->SetEventOnCompletion(value, &event);
        return os::wait_for_event(event, timeout_ms);
    }
    ID3D12CommandQueue *queue;
    ID3D12Fence *fence;
    os::EventObject &event;
};

// Optional translation from the engine's window number to a native window. While it is null,
// create_swap_chain uses the number itself as the HWND.
void *(*D3D12RenderDevice::native_window)(u64 window) = nullptr;

// Makes just the two events; the D3D12 objects come from open. The destructor therefore tests each
// part before using it, which also covers an open that failed halfway.
D3D12RenderDevice::D3D12RenderDevice(Allocator &backing, void *jobs, void *renderer)
    : RenderDevice(backing), allocator("D3D12RenderDevice", backing), job_manager(jobs),
      render_interface(renderer), pending_releases(allocator), waiting_releases(allocator),
      swap_chain_entries(allocator), recording_states(allocator) {
    os::create_event(idle_event, false, false);
    os::create_event(frame_event, false, false);
}

void D3D12RenderDevice::dispatch_render_contexts(u32 count, RenderContext *const *contexts) {
    D3D12DriverCall driver_call;
    if (dispatcher) dispatcher->dispatch(count, contexts);
}

// Every entry point that reaches the graphics driver holds a D3D12DriverCall.
D3D12RenderDevice::~D3D12RenderDevice() {
    D3D12DriverCall driver_call;
    // Everything below frees objects that submitted lists may still use, so the queues have to be
    // empty first.
    if (device) wait_for_gpu_idle();
    aftermath::unload();
    // Pipelines made in this run reach the library file only at a clean shutdown.
    if (resources) save_pipeline_library(*resources);
    // The dispatcher, resource context and list factory go while the queues and device still
    // exist. Each pointer is nulled at once, so a call that arrives during the rest of the
    // teardown, such as dealloc, finds it null and returns.
    if (dispatcher) make_delete(allocator, dispatcher);
    dispatcher = nullptr;
    if (resources) make_delete(allocator, resources);
    resources = nullptr;
    if (command_list_factory) make_delete(allocator, command_list_factory);
    command_list_factory = nullptr;
    if (memory_services_open) close_memory_services();
    memory_services_open = false;
    for (u32 i = 0; i < swap_chain_entries.size(); ++i)
        if (swap_chain_entries[i].in_use) destroy_swap_chain(i);
    // Comes after the steps above so that releases they deferred are run too. No fence is checked,
    // which the idle wait at the top allows.
    release_deferred_at_idle();
    if (frame_fence_seam) make_delete(allocator, frame_fence_seam);
    // The GUI renderer is shared state outside this class; its objects are dropped only if it was
    // set up on this device.
    if (gui_heap && imgui_d3d12::device() == device) imgui_d3d12::invalidate_device_objects();
    release(gui_heap);
    release(idle_fence);
    release(frame_fence);
    release(deferred_release_fence);
    release(compute_queue);
    release(copy_queue);
    release(direct_queue);
    release(current_output);
    release(adapter);
    release(factory);
    // The device goes after the fences, queues and heap that were created from it.
    release(device);
    os::close_event(idle_event);
    os::close_event(frame_event);
}

void D3D12RenderDevice::enumerate_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) {
    D3D12DriverCall driver_call;
    list_display_adapters(a, list);
}

// Returns false if the debug layer was asked for and cannot be had, or if no device can be
// created. What was made up to then stays in the members, and the destructor releases it.
bool D3D12RenderDevice::open(const void *renderer_settings) {
    D3D12DriverCall driver_call;
    const RenderDeviceParams &p = *static_cast<const RenderDeviceParams *>(renderer_settings);
    const char *function = "tarrowen::D3D12RenderDevice::open";
    CreateDXGIFactory(IID_IDXGIFactory2, (void **)&factory);

    // Tearing support can be asked only through the factory 5 interface. On a system without it
    // tearing_supported is left alone, and the two temporary interfaces are released here.
    IDXGIFactory4 *factory4 = nullptr;
    if (SUCCEEDED(CreateDXGIFactory1(IID_IDXGIFactory4, (void **)&factory4))) {
        IDXGIFactory5 *factory5 = nullptr;
        if (SUCCEEDED(factory4->QueryInterface(IID_IDXGIFactory5, (void **)&factory5))) {
            BOOL allow = FALSE;
            factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow);
            tearing_supported = allow == 1;
            factory5->Release();
        }
        factory4->Release();
    }

    IDXGIAdapter *a = nullptr;
    // EnumAdapters hands out a reference each time: the chosen adapter keeps its reference until
    // the destructor, the others are released at once. If no index matches, adapter stays null and
    // D3D12CreateDevice picks the default one.
    for (UINT i = 0; factory->EnumAdapters(i, &a) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC desc;
        a->GetDesc(&desc);
        if (i == p.adapter_index) {
            char name[512];
            adapter_description_utf8(desc.Description, name, sizeof name);
            logging::log(LOG_INFO, DEVICE_CHANNEL, temp_printf("choosing adapter: %d (%s)", int(i), name));
            adapter = a;
        } else {
            a->Release();
        }
    }
    if (adapter) {
        IDXGIOutput *o = nullptr;
        for (UINT i = 0; adapter->EnumOutputs(i, &o) != DXGI_ERROR_NOT_FOUND; ++i) {
            if (i == p.fullscreen_output && !current_output)
                current_output = o;
            else
                o->Release();
        }
    }

    // The debug layer has to be enabled before the device is created; enabling it later would
    // remove a live device.
    if (p.debug_layer) {
        ID3D12Debug *debug = nullptr;
        const HRESULT hr = D3D12GetDebugInterface(IID_ID3D12Debug, (void **)&debug);
        if (FAILED(hr)) {
            error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                                 "D3D12EnableDebugLayer failed. HRESULT: %u=%s", u32(hr),
                                 hresult_name(u32(hr)));
            return false;
        }
        debug->EnableDebugLayer();
        debug->Release();
    }
    vsync = p.vsync != 0;
    hdr = p.hdr != 0;
    feature_level = FEATURE_LEVEL_11_0;

    const HRESULT hr = D3D12CreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, (void **)&device);
    if (FAILED(hr)) {
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "D3D12CreateDevice failed. HRESULT: %u=%s", u32(hr), hresult_name(u32(hr)));
        return false;
    }
    aftermath::DeviceHooks hooks = {device,          removed_reason, create_fence,
                                    completed_value, signal,         release_object};
    aftermath::initialize(hooks);
    open_memory_services(*this, allocator);
    memory_services_open = true;

    // A count below 1 becomes 2 and one above 3 becomes 3: 0 gives 2, 2 stays 2, 7 gives 3. The
    // result is also the buffer count of new swap chains and the length of the frame ring.
    frames_in_flight = p.buffer_count < 1 ? 2 : (p.buffer_count > 3 ? 3 : p.buffer_count);
    const D3D12_COMMAND_LIST_TYPE types[3] = {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COMPUTE,
                                              D3D12_COMMAND_LIST_TYPE_COPY};
    // Same order as types, since the loop pairs the two arrays by index.
    ID3D12CommandQueue **queues[3] = {&direct_queue, &compute_queue, &copy_queue};
    for (u32 i = 0; i < 3; ++i) {
        D3D12_COMMAND_QUEUE_DESC desc = {types[i], 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, (void **)queues[i]);
    }
    command_list_factory = make_new<d3d12_command_list_factory>(allocator, allocator, *this);
    // After the queues and lists: the context fills its null textures on the GPU.
    resources = make_new<d3d12_resource_context>(allocator, allocator, *this, p.streaming_texture_pool_size);
    dispatcher =
        make_new<ParallelDispatcher>(allocator, allocator, *this, static_cast<JobManager *>(job_manager));
    // With no save directory the path is null instead of a file at the root.
    load_pipeline_library(*resources, p.save_dir.empty()
                                          ? nullptr
                                          : temp_printf("%s/shader_cache.pipe_lib", p.save_dir.c_str()));
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&deferred_release_fence);
    // The fence starts at 0, so the first batch must use 1; a batch marked 0 would count as
    // complete before the GPU had run anything.
    deferred_release_next_value = 1;
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&idle_fence);
    for (u64 &v : idle_fence_values)
        v = 0;
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&frame_fence);
    // Made after the direct queue and the frame fence, because it stores both pointers as they are
    // at this moment.
    frame_fence_seam = make_new<QueueFence>(allocator, direct_queue, frame_fence, frame_event);
    frame_ring.reset(frame_fence_seam, frames_in_flight);
    FrameRing::wait_timeout_ms = p.gpu_timeout_ms;
    d3d12::gpu_stall_timeout_ms = p.gpu_timeout_ms;

    const D3D12_DESCRIPTOR_HEAP_DESC heap = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, imgui_d3d12::HEAP_SLOTS,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    // The debug GUI is optional: if the heap or its objects cannot be made, open still succeeds,
    // and present skips the drawing while the GUI renderer is not ready.
    if (SUCCEEDED(device->CreateDescriptorHeap(&heap, IID_ID3D12DescriptorHeap, (void **)&gui_heap))) {
        imgui_d3d12::init(device, direct_queue, frames_in_flight, DXGI_FORMAT_R8G8B8A8_UNORM,
                          gui_heap->GetCPUDescriptorHandleForHeapStart(),
                          gui_heap->GetGPUDescriptorHandleForHeapStart(), allocator);
        if (!imgui_d3d12::ready() && !imgui_d3d12::create_device_objects())
            logging::log(LOG_ERROR, DEVICE_CHANNEL, "The debug GUI renderer could not be made; no debug GUI");
    }
    return true;
}

void D3D12RenderDevice::update_resources(u32 count, RenderResourceContext *const *contexts) {
    D3D12DriverCall driver_call;
    if (!resources) return;
    for (u32 i = 0; i < count; ++i)
        resources->update_resources(*contexts[i]);
}

void D3D12RenderDevice::alloc(RenderResource *description) {
    D3D12DriverCall driver_call;
    if (resources) resources->alloc(*description);
}

void D3D12RenderDevice::dealloc(RenderResource *description) {
    D3D12DriverCall driver_call;
    if (resources) resources->dealloc(*description);
}

// The caller owns the returned reference and must release it. Null means no adapter or an index
// past the last output, which fullscreen_output_index uses to end its loop.
IDXGIOutput *D3D12RenderDevice::output(u32 index) {
    IDXGIOutput *o = nullptr;
    if (!adapter || FAILED(adapter->EnumOutputs(index, &o))) return nullptr;
    return o;
}

// Changes only entries that already exist. The feature level is written only over an empty string,
// so a value that was set beforehand survives.
void D3D12RenderDevice::apply_render_config(render_settings &caps, render_settings &settings) {
    using Entry = render_settings::Entry;
    Entry *level = render_settings::find(caps, IdString32("feature_level").id());
    if (level && level->value.kind == render_settings::STRING && level->value.string->empty())
        level->value.set_string(caps.allocator(), feature_level_name(feature_level));
    if (Entry *e = render_settings::find(caps, IdString32("d3d12").id())) e->value.set_bool(true);
    if (Entry *e = render_settings::find(settings, IdString32("hdr").id())) e->value.set_bool(hdr);
    Entry *fog = render_settings::find(settings, IdString32("async_fog").id());
    Entry *ssr = render_settings::find(settings, IdString32("async_ssr").id());
    if ((!fog && !ssr) || !adapter) return;
    DXGI_ADAPTER_DESC desc;
    adapter->GetDesc(&desc);
    // Asynchronous fog and reflections pay off on this vendor's hardware.
    if (desc.VendorId != 0x1002) return;
    // The two settings are only ever raised to true here; on other adapters they keep the values
    // they came with.
    if (fog) fog->value.set_bool(true);
    if (ssr) ssr->value.set_bool(true);
}

// Signals and waits on one queue after another, so the single fence rises in order although three
// queues signal it. From 0 with two frames in flight, slot 0 takes 1, 2, 3 and keeps 3, slot 1
// takes 4, 5, 6 and keeps 6, and the next call starts at 7.
void D3D12RenderDevice::wait_for_gpu_idle() {
    D3D12DriverCall driver_call;
    ID3D12CommandQueue *queues[3] = {direct_queue, copy_queue, compute_queue};
    // One fence serves every slot, so its values must only grow: a slot's next value continues
    // from the highest any slot has reached. A fence signalled below its current value goes
    // backwards, and the waits after it return early or never.
    u64 value = 0;
    for (u64 v : idle_fence_values)
        value = v > value ? v : value;
    for (u32 i = 0; i < frames_in_flight; ++i) {
        for (ID3D12CommandQueue *q : queues) {
            idle_fence_values[i] = ++value;
            q->Signal(idle_fence, value);
            idle_fence->SetEventOnCompletion(value, &idle_event);
            os::wait_for_event(idle_event, os::WAIT_INFINITE);
        }
    }
    // Command allocators may be reset only when the GPU has finished their lists; after the waits
    // above that holds for all frame slots at once.
    if (command_list_factory)
        for (u32 i = 0; i < frames_in_flight; ++i)
            command_list_factory->reset_allocators(i);
}

u32 D3D12RenderDevice::back_buffer_format(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R10G10B10A2_UNORM ? 27 : 0;
}

// Fills the entry's records for the buffers the swap chain owns, and writes the chain's real size
// and format back into the description, whatever it asked for. Does nothing for an index that is
// out of range or not in use.
void D3D12RenderDevice::create_back_buffers(RenderTargetDescription &d) {
    D3D12DriverCall driver_call;
    if (d.swap_chain >= swap_chain_entries.size() || !swap_chain_entries[d.swap_chain].in_use) return;
    D3D12SwapChain &e = swap_chain_entries[d.swap_chain];
    // Drops records left from an earlier allocation, so repeating the call leaks neither
    // descriptors nor buffer references.
    release_back_buffers(d.swap_chain);
    DXGI_SWAP_CHAIN_DESC1 desc;
    e.swap_chain->GetDesc1(&desc);
    d.width = desc.Width;
    d.height = desc.Height;
    d.format = back_buffer_format(desc.Format);
    D3D12MemoryServices &m = *memory_services();
    const u32 count =
        desc.BufferCount < D3D12SwapChain::MAX_BUFFERS ? desc.BufferCount : D3D12SwapChain::MAX_BUFFERS;
    for (u32 i = 0; i < count; ++i) {
        d3d12_gpu_record &r = e.back_buffers[i];
        r = {};
        ID3D12Resource *buffer = nullptr;
        // GetBuffer adds a reference that the record now owns. release_back_buffers gives it back,
        // and a resize depends on that.
        e.swap_chain->GetBuffer(i, IID_ID3D12Resource, (void **)&buffer);
        r.resource = make_new<d3d12_resource>(allocator);
        r.resource->init(buffer, D3D12_RESOURCE_STATE_PRESENT, 1);
        r.resource->srv_dimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        r.resource->name_hash = d.name;
        m.cpu_rtv_heap->allocate(r.target_views, 1);
        r.target_handle = m.cpu_rtv_heap->cpu_handle(r.target_views);
        // A null description makes D3D12 derive the view from the buffer's own format and first
        // mip.
        device->CreateRenderTargetView(buffer, nullptr, r.target_handle);
        m.cpu_view_heap->allocate(r.views[0], 1);
        r.view_handles[0] = m.cpu_view_heap->cpu_handle(r.views[0]);
        D3D12_SHADER_RESOURCE_VIEW_DESC v = {};
        v.Format = desc.Format;
        v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // A multisampled view has its own dimension and no mip fields, so MipLevels is set only in
        // the other case.
        if (desc.SampleDesc.Count > 1) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            v.Texture2D.MipLevels = 1;
        }
        device->CreateShaderResourceView(buffer, &v, r.view_handles[0]);
        const D3D12_RESOURCE_DESC rd = buffer->GetDesc();
        device->GetCopyableFootprints(&rd, 0, 1, 0, nullptr, nullptr, nullptr, &r.byte_size);
        r.format = d.format;
        r.mips = 1;
        r.samples = desc.SampleDesc.Count;
        r.width = desc.Width;
        r.height = desc.Height;
        r.view_formats[0] = r.view_formats[1] = desc.Format;
        // RecordingState::apply_render_targets reads bits 8 to 15 as the number of views in one
        // set. Since the two-set flag is not given, it stays on view 0 even when a pass asks for
        // sRGB.
        r.view_layout = 1u << 8; // one target view, no sRGB set
        r.valid = 1;
    }
    e.back_buffer_count = count;
    // RecordingState::resolve_target finds this entry by comparing its target handle with the one
    // stored here.
    e.back_buffer_handle = d.resource.handle;
}

// The GPU must be done with the buffers, because their references are dropped at once and not
// deferred. A second call finds a count of 0 and does nothing.
void D3D12RenderDevice::release_back_buffers(u32 swap_chain) {
    if (swap_chain >= swap_chain_entries.size()) return;
    D3D12SwapChain &e = swap_chain_entries[swap_chain];
    D3D12MemoryServices *m = memory_services();
    for (u32 i = 0; i < e.back_buffer_count; ++i) {
        d3d12_gpu_record &r = e.back_buffers[i];
        // The descriptors are handed back only while the memory services exist; the buffer
        // reference is dropped either way.
        if (m) {
            m->cpu_rtv_heap->free(r.target_views);
            m->cpu_view_heap->free(r.views[0]);
        }
        if (r.resource) {
            if (r.resource->resource) r.resource->resource->Release();
            make_delete(allocator, r.resource);
        }
        r = {};
    }
    e.back_buffer_count = 0;
}

// Returns the index of the entry, which stands for the chain in the other calls, or NONE if DXGI
// refuses the chain. With HDR on, a 10-bit chain is tried first and the 8-bit one is the fallback.
u32 D3D12RenderDevice::create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) {
    D3D12DriverCall driver_call;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.Format = hdr ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = frames_in_flight;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    // A present may tear only if the chain was created with this flag, so it is set whenever the
    // system supports it, even while vsync is on.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH |
                 (tearing_supported ? UINT(DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) : 0u);
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fs = {{0, 1},
                                          DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                          DXGI_MODE_SCALING_UNSPECIFIED,
                                          fullscreen ? FALSE : TRUE};
    HWND hwnd = native_window ? native_window(window) : reinterpret_cast<HWND>(window);

    IDXGISwapChain1 *chain1 = nullptr;
    IDXGISwapChain3 *chain = nullptr;
    HRESULT hr = E_FAIL;
    if (hdr) {
        hr = factory->CreateSwapChainForHwnd(direct_queue, hwnd, &desc, &fs, nullptr, &chain1);
        if (SUCCEEDED(hr)) hr = chain1->QueryInterface(IID_IDXGISwapChain3, (void **)&chain);
        if (SUCCEEDED(hr)) {
            // The ST 2084 (PQ) colour space with BT.2020 primaries is preferred, then linear
            // scRGB. If neither is supported the chain keeps its default colour space and is still
            // used.
            UINT support = 0;
            if (SUCCEEDED(
                    chain->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, &support)) &&
                support) {
                chain->SetColorSpace1(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
            } else if (SUCCEEDED(chain->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709,
                                                               &support)) &&
                       support) {
                chain->SetColorSpace1(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
            }
        }
    }
    // The first attempt may have made a chain that lacks the newer interface. Both pointers are
    // released before the second attempt, as a window can hold only one flip-model chain at a
    // time.
    if (!hdr || FAILED(hr)) {
        release(chain);
        release(chain1);
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        hr = factory->CreateSwapChainForHwnd(direct_queue, hwnd, &desc, &fs, nullptr, &chain1);
        if (FAILED(hr)) return SwapChainBackend::NONE;
        chain1->QueryInterface(IID_IDXGISwapChain3, (void **)&chain);
    }
    // chain holds its own reference from QueryInterface, so the older interface can go.
    release(chain1);
    factory->MakeWindowAssociation(hwnd, 0);

    // The first free entry is reused and the array grows only if there is none, so the indices of
    // live chains never shift.
    u32 index = swap_chain_entries.size();
    for (u32 i = 0; i < swap_chain_entries.size(); ++i)
        if (!swap_chain_entries[i].in_use) {
            index = i;
            break;
        }
    if (index == swap_chain_entries.size()) swap_chain_entries.push_back(D3D12SwapChain());
    // Taken after the push_back, which may move the array and would leave an earlier reference
    // dangling.
    D3D12SwapChain &e = swap_chain_entries[index];
    e.window = window;
    e.swap_chain = chain;
    e.in_use = true;
    e.width = width;
    e.height = height;
    e.current_back_buffer = chain->GetCurrentBackBufferIndex();
    add_swap_chain(index); // allocates the back-buffer target, which makes the records
    if (fullscreen) chain->SetFullscreenState(TRUE, current_output);
    e.fullscreen = fullscreen;
    // A first present moves the new back buffer into the present state and sets the presented and
    // current buffer indices.
    present(index);
    return index;
}

// The caller makes sure the GPU is idle. The entry stays in the array, marked free, for
// create_swap_chain to reuse; destroying it again does nothing.
void D3D12RenderDevice::destroy_swap_chain(u32 index) {
    D3D12DriverCall driver_call;
    D3D12SwapChain &e = swap_chain_entries[index];
    if (!e.in_use) return;
    // DXGI does not allow a chain to be released while it is fullscreen, so it goes back to
    // windowed first.
    e.swap_chain->SetFullscreenState(FALSE, nullptr);
    remove_swap_chain(index);
    release_back_buffers(index);
    release(e.swap_chain);
    e.in_use = false;
    e.window = 0;
}

u32 D3D12RenderDevice::find_swap_chain(u64 window) {
    for (u32 i = 0; i < swap_chain_entries.size(); ++i)
        if (swap_chain_entries[i].in_use && swap_chain_entries[i].window == window) return i;
    return SwapChainBackend::NONE;
}

void D3D12RenderDevice::back_buffer_size(u32 index, u32 &width, u32 &height) {
    width = swap_chain_entries[index].width;
    height = swap_chain_entries[index].height;
}

void D3D12RenderDevice::release_swap_chains() {
    D3D12DriverCall driver_call;
    wait_for_gpu_idle();
    for (u32 i = 0; i < swap_chain_entries.size(); ++i)
        destroy_swap_chain(i);
    // Gives what the destruction deferred its fence value and frees what has already passed.
    // Entries whose signal is still on its way wait for a later call.
    process_deferred_releases();
}

void D3D12RenderDevice::resize_swap_chain_implementation(u32 index, u32 width, u32 height) {
    D3D12DriverCall driver_call;
    if (index == 0xFFFFFFFF) return;
    const char *function = "tarrowen::D3D12RenderDevice::resize_swap_chain_implementation";
    D3D12SwapChain &e = swap_chain_entries[index];
    DXGI_SWAP_CHAIN_DESC1 desc;
    HRESULT hr = e.swap_chain->GetDesc1(&desc);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Resize swapchain: GetDesc1 failed. HRESULT: %u=%s", u32(hr),
                             hresult_name(u32(hr)));
    // Frames already submitted may still draw to the old buffers, which are about to lose their
    // references.
    wait_for_gpu_idle();
    // The chain refuses to resize while its buffers are referenced.
    release_back_buffers(index);
    // Count, format and flags are taken from the existing chain. DXGI does not let a resize add or
    // remove the tearing flag, so it has to be passed as it was.
    hr = e.swap_chain->ResizeBuffers(desc.BufferCount, width, height, desc.Format, desc.Flags);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Resize swapchain: ResizeBuffers failed. HRESULT: %u=%s", u32(hr),
                             hresult_name(u32(hr)));
    BOOL state = FALSE;
    e.swap_chain->GetFullscreenState(&state, nullptr);
    e.fullscreen = state == TRUE;
    e.width = width;
    e.height = height;
    e.current_back_buffer = e.swap_chain->GetCurrentBackBufferIndex();
    // The buffer last shown no longer exists. Read-back sees the out-of-range index and takes the
    // current buffer instead.
    e.presented_back_buffer = 0xFFFFFFFF;
    // The back-buffer target's allocation after the resize makes the records again.
    swap_chains_changed = true;
    RecordingState::forget_render_targets(recording_states);
}

// Handles three cases: leaving fullscreen, entering it on a given output, and, when the output
// index is negative as a signed number, entering it on an output that DXGI chooses.
void D3D12RenderDevice::set_fullscreen(u32 index, bool fullscreen, u32 output_index) {
    D3D12DriverCall driver_call;
    IDXGISwapChain3 *chain = swap_chain_entries[index].swap_chain;
    BOOL state = FALSE;
    IDXGIOutput *target = nullptr;
    if (!fullscreen) {
        chain->GetFullscreenState(&state, nullptr);
        if (state) chain->SetFullscreenState(FALSE, nullptr);
        return;
    }
    if (i32(output_index) >= 0) {
        // An index without an output leaves current_output as it was, and the chain goes
        // fullscreen there.
        if (IDXGIOutput *o = output(output_index)) {
            release(current_output);
            current_output = o;
        }
        chain->GetFullscreenState(&state, &target);
        // Skips the mode switch if the chain already fills this output. GetFullscreenState adds a
        // reference to target, so it is released whichever way the test goes.
        const bool already = state && target == current_output;
        release(target);
        if (!already) chain->SetFullscreenState(TRUE, current_output);
        return;
    }
    if (SUCCEEDED(chain->SetFullscreenState(TRUE, nullptr))) {
        chain->GetFullscreenState(&state, &target);
        if (state && target) {
            release(current_output);
            // The reference moves from target to current_output. Nulling target keeps the release
            // below from dropping it.
            current_output = target;
            target = nullptr;
        }
        release(target);
    }
}

void D3D12RenderDevice::set_windowed_size(u32 index, u32 width, u32 height) {
    D3D12DriverCall driver_call;
    D3D12SwapChain &e = swap_chain_entries[index];
    DXGI_SWAP_CHAIN_DESC desc;
    e.swap_chain->GetDesc(&desc);
    // The zero refresh rate leaves the choice to DXGI; format, scan-line order and scaling stay
    // those of the chain.
    const DXGI_MODE_DESC mode = {width,
                                 height,
                                 {0, 0},
                                 desc.BufferDesc.Format,
                                 desc.BufferDesc.ScanlineOrdering,
                                 desc.BufferDesc.Scaling};
    e.swap_chain->ResizeTarget(&mode);
    // The window's resize reaches the buffers through the window's listener; until that is wired
    // everywhere they follow here.
    if (e.width != width || e.height != height) resize_render_targets(index, width, height);
}

bool D3D12RenderDevice::is_fullscreen(u64 window) {
    const u32 index = find_swap_chain(window);
    if (index == SwapChainBackend::NONE || !swap_chain_entries[index].swap_chain) return false;
    BOOL state = FALSE;
    swap_chain_entries[index].swap_chain->GetFullscreenState(&state, nullptr);
    return state == TRUE;
}

// Returns 0 if the window has no swap chain, and -1 if its chain is windowed or its output is not
// among the adapter's outputs.
i32 D3D12RenderDevice::fullscreen_output_index(u64 window) {
    const u32 index = find_swap_chain(window);
    if (index == SwapChainBackend::NONE) return 0;
    IDXGISwapChain3 *chain = swap_chain_entries[index].swap_chain;
    if (!chain) return -1;
    BOOL state = FALSE;
    IDXGIOutput *target = nullptr;
    chain->GetFullscreenState(&state, &target);
    DXGI_OUTPUT_DESC target_desc;
    i32 found = -1;
    if (state && target && SUCCEEDED(target->GetDesc(&target_desc))) {
        IDXGIOutput *o = nullptr;
        for (u32 i = 0; found < 0 && (o = output(i)); ++i) {
            DXGI_OUTPUT_DESC d;
            // Monitors are compared instead of pointers, since each enumeration may return a
            // different object for the same output.
            if (SUCCEEDED(o->GetDesc(&d)) && d.Monitor == target_desc.Monitor) found = i32(i);
            o->Release();
        }
    }
    release(target);
    return found;
}

// The index is ignored: vsync is one setting for the whole device, and present reads it for each
// chain.
void D3D12RenderDevice::set_vsync(u32, bool on) {
    wait_for_gpu_idle();
    vsync = on;
    swap_chains_changed = true;
}

// Finishes the frame for one chain: draws the debug GUI, puts the back buffer into the present
// state, signals the fences, presents and then reads which buffer comes next. The frame's own
// lists must already be on the direct queue, as this list runs after them.
void D3D12RenderDevice::present(u32 index) {
    D3D12DriverCall driver_call;
    swap_chains_changed = false;
    D3D12SwapChain &e = swap_chain_entries[index];
    // Whatever the frame did with the back buffer, it goes back to the present state; the debug GUI
    // is drawn over it first.
    if (command_list_factory && e.current_back_buffer < e.back_buffer_count) {
        d3d12_command_list *r = command_list_factory->acquire_graphics();
        d3d12_state_tracker tracker(allocator);
        d3d12_gpu_record &back_buffer = e.back_buffers[e.current_back_buffer];
        if (gui_draw_data.valid && gui_draw_data.lists && imgui_d3d12::ready()) {
            // The transition has to be on the list before the draw, because the buffer may have
            // been left in another state.
            tracker.transition(back_buffer.resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
            tracker.resolve(r->list);
            r->list->OMSetRenderTargets(1, &back_buffer.target_handle, FALSE, nullptr);
            r->list->SetDescriptorHeaps(1, &gui_heap);
            imgui_d3d12::render_draw_data(gui_draw_data, r->list, resources);
            tracker.clear();
        }
        // The lists are handed back even when nothing was drawn, and the draw data is then emptied
        // so that the next present cannot use lists that were already freed.
        if (gui_draw_data.lists && render_interface) {
            RenderInterface &ri = *static_cast<RenderInterface *>(render_interface);
            if (ri.free_debug_gui_lists)
                ri.free_debug_gui_lists(ri, gui_draw_data.lists, gui_draw_data.list_count);
        }
        gui_draw_data = {};
        tracker.transition(back_buffer.resource, D3D12_RESOURCE_STATE_PRESENT);
        if (tracker.has_pending()) tracker.resolve(r->list);
        aftermath::ensure(u32(r->list->Close()));
        ID3D12CommandList *lists[] = {r->list};
        direct_queue->ExecuteCommandLists(1, lists);
        r->submitted = 1;
        d3d12_command_list_factory::release(r);
    }
    // Signalled after the last list has been submitted, so that the signal also covers that list's
    // use of the rings.
    if (memory_services_open) signal_rings(direct_queue);
    process_deferred_releases();
    const UINT sync = vsync ? 1 : 0;
    // DXGI accepts the tearing flag only with a sync interval of 0 and outside exclusive
    // fullscreen. Windowed with vsync off gives interval 0 plus the flag; fullscreen with vsync
    // off gives interval 0 alone.
    const UINT flags = !vsync && !e.fullscreen && tearing_supported ? UINT(DXGI_PRESENT_ALLOW_TEARING) : 0u;
    const HRESULT hr =
        present_override ? present_override(e.swap_chain, sync, flags) : e.swap_chain->Present(sync, flags);
    // This result is treated as a chain that no longer fits its window, so its buffers are rebuilt
    // at the stored size. Other failures go to the crash check.
    if (hr == DXGI_ERROR_INVALID_CALL)
        resize_render_targets(index, e.width, e.height);
    else if (FAILED(hr))
        aftermath::ensure(u32(hr));
    aftermath::ensure();
    aftermath::signal_marker_fence(direct_queue);
    // Until the next statement, current_back_buffer is still the buffer just presented. After a
    // rebuild that buffer is gone, so no presented buffer is recorded.
    e.presented_back_buffer = hr == DXGI_ERROR_INVALID_CALL ? 0xFFFFFFFF : e.current_back_buffer;
    e.current_back_buffer = e.swap_chain->GetCurrentBackBufferIndex();
}

// The ring goes first, since it is its frame_index after the step that names the slot whose
// allocators are reset.
void D3D12RenderDevice::end_frame() {
    D3D12DriverCall driver_call;
    frame_ring.end_frame();
    if (command_list_factory) command_list_factory->reset_allocators(frame_ring.frame_index);
    if (memory_services_open) memory_services()->intermediates->release_completed();
}

// Only queues the object. The value 0 is a placeholder: process_deferred_releases assigns the real
// one, so lists submitted before that call are covered by its signal.
void D3D12RenderDevice::defer_release(void *object, Allocator *a, void (*callback)(Allocator *, void *)) {
    pending_releases.push_back({object, a, callback, 0});
}

// Runs every callback without looking at the fence, so it may be called only when the GPU is idle.
void D3D12RenderDevice::release_deferred_at_idle() {
    for (const DeferredRelease &r : pending_releases)
        r.release(r.allocator, r.object);
    for (const DeferredRelease &r : waiting_releases)
        r.release(r.allocator, r.object);
    pending_releases.clear();
    waiting_releases.clear();
}

// All entries queued since the last call share one value and one signal. If three are pending and
// the next value is 7, all three get 7; they stay while the fence reads 6 and are freed by the
// first call that reads 7.
void D3D12RenderDevice::process_deferred_releases() {
    D3D12DriverCall driver_call;
    if (pending_releases.size()) {
        const u64 value = deferred_release_next_value++;
        for (DeferredRelease r : pending_releases) {
            r.value = value;
            waiting_releases.push_back(r);
        }
        direct_queue->Signal(deferred_release_fence, value);
        pending_releases.clear();
    }
    if (waiting_releases.size()) {
        const u64 completed = deferred_release_fence->GetCompletedValue();
        for (u32 i = 0; i < waiting_releases.size();) {
            if (waiting_releases[i].value <= completed) {
                const DeferredRelease r = waiting_releases[i];
                // The last entry fills the gap, so i stays put to test the entry moved there, and
                // the order of release is not the order of queuing. The copy is taken first
                // because its place is overwritten.
                waiting_releases[i] = waiting_releases[waiting_releases.size() - 1];
                waiting_releases.resize(waiting_releases.size() - 1);
                r.release(r.allocator, r.object);
            } else {
                ++i;
            }
        }
    }
}

// Returns null while the records are dropped, as during a resize. No reference is added, so the
// pointer must not be kept beyond the next resize or destruction.
ID3D12Resource *D3D12RenderDevice::current_back_buffer(u32 index, D3D12_CPU_DESCRIPTOR_HANDLE *rtv) {
    D3D12SwapChain &e = swap_chain_entries[index];
    if (e.current_back_buffer >= e.back_buffer_count) return nullptr;
    const d3d12_gpu_record &r = e.back_buffers[e.current_back_buffer];
    if (rtv) *rtv = r.target_handle;
    return r.resource->resource;
}

DebugGuiDrawData &D3D12RenderDevice::debug_gui_draw_data() {
    return gui_draw_data;
}

// The two numbers carry pointers, the allocator and the place for the result, and have to come
// from live objects in this process.
void D3D12RenderDevice::read_back(u32 render_target, u64 first, u64 second) {
    D3D12DriverCall driver_call;
    read_back_render_target(render_target, *reinterpret_cast<Allocator *>(first),
                            reinterpret_cast<void **>(second));
}

// Copies subresource 0 into a new block from the given allocator, which the caller then owns, and
// blocks until the GPU is done. If the handle names no target, the result stays null and an error
// is logged.
void D3D12RenderDevice::read_back_render_target(u32 handle, Allocator &a, void **out) {
    D3D12DriverCall driver_call;
    *out = nullptr;
    // Back buffers rest in the present state between frames; render targets in their own.
    ID3D12Resource *source = nullptr;
    u32 rest_state = D3D12_RESOURCE_STATE_PRESENT;
    for (u32 i = 0; i < swap_chain_entries.size() && !source; ++i) {
        if (!swap_chain_entries[i].in_use) continue;
        const RenderTargetDescription *bb = find_render_target(*back_buffer, i);
        if (!bb || bb->resource.handle != handle) continue;
        // The window shows the buffer presented last.
        const D3D12SwapChain &e = swap_chain_entries[i];
        source = e.presented_back_buffer < e.back_buffer_count
                     ? e.back_buffers[e.presented_back_buffer].resource->resource
                     : current_back_buffer(i, nullptr);
    }
    if (!source && resources) {
        const u32 type = render_resource_handle::type(handle);
        d3d12_gpu_record *record =
            type == RenderResource::RENDER_TARGET || type == RenderResource::DEPENDENT_RENDER_TARGET
                ? resources->gpu_record(handle)
                : nullptr;
        if (record && record->resource) {
            source = record->resource->resource;
            // The barriers below need the state the target is in now, which its resource keeps for
            // it.
            rest_state = record->resource->state;
        }
    }
    if (!source) {
        logging::log(LOG_ERROR, DEVICE_CHANNEL,
                     temp_printf("read_back_render_target: no render target %#x", handle));
        return;
    }
    D3D12_RESOURCE_DESC desc;
    source->GetDesc(&desc);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT rows;
    UINT64 row_size, total;
    // Gives the layout the copy has to use. D3D12 aligns rows to 256 bytes, so at 4 bytes per
    // pixel a target 100 wide has 400 bytes of pixels in a row pitch of 512.
    device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &row_size, &total);

    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_READBACK);
    D3D12_RESOURCE_DESC buffer_desc = buffer_description(total);
    ID3D12Resource *buffer = nullptr;
    ID3D12Fence *fence = nullptr;
    // A read-back heap requires its resources to start in the copy-destination state and stay
    // there, so this buffer needs no barrier.
    device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer_desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                    nullptr, IID_ID3D12Resource, (void **)&buffer);
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence);

    // The allocator, list and fence are made for this one copy, so the frame's own allocators and
    // fence values are untouched.
    ID3D12CommandAllocator *list_allocator = nullptr;
    ID3D12GraphicsCommandList *list = nullptr;
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                   (void **)&list_allocator);
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, list_allocator, nullptr,
                              IID_ID3D12GraphicsCommandList, (void **)&list);
    // Back buffers rest in the present state between frames.
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = source;
    barrier.Transition.Subresource = 0;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATES(rest_state);
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION dst = {buffer, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    dst.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION src = {source, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    src.SubresourceIndex = 0;
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    // The target goes back to the state it had, so the state recorded for it elsewhere still
    // holds.
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_COPY_SOURCE;
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATES(rest_state);
    list->ResourceBarrier(1, &barrier);
    list->Close();
    ID3D12CommandList *lists[1] = {list};
    direct_queue->ExecuteCommandLists(1, lists);
    direct_queue->Signal(fence, 1);
    // Mapping the buffer before the signal would read pixels that the copy has not written yet.
    while (fence->GetCompletedValue() < 1) {
    }

    const u32 bytes_per_pixel = 4; // back buffers are 8-bit RGBA
    const u64 tight = u64(desc.Width) * bytes_per_pixel;
    const u64 size = tight * desc.Height;
    u8 *pixels = static_cast<u8 *>(a.allocate(size, 4).pointer);
    void *mapped = nullptr;
    buffer->Map(0, nullptr, &mapped);
    const u8 *from = static_cast<const u8 *>(mapped) + footprint.Offset;
    // The result has no row padding. Padded rows are copied one by one: row 2 of the 100-wide
    // target is read from byte 1024 and written to byte 800. If the pitch already equals the tight
    // width, one copy does it all.
    if (tight != footprint.Footprint.RowPitch) {
        for (u32 y = 0; y < desc.Height; ++y)
            memcpy(pixels + y * tight, from + u64(y) * footprint.Footprint.RowPitch, tight);
    } else {
        memcpy(pixels, from, size);
    }
    buffer->Unmap(0, nullptr);
    // For the 8-bit RGBA formats red and blue change places, so the caller gets BGRA: the bytes
    // 10, 20, 30, 255 become 30, 20, 10, 255. Pixels in formats outside this range are returned as
    // copied.
    if (desc.Format >= DXGI_FORMAT_R8G8B8A8_TYPELESS && desc.Format <= DXGI_FORMAT_R8G8B8A8_SINT) {
        for (u64 i = 0; i < size; i += 4) {
            const u8 r = pixels[i];
            pixels[i] = pixels[i + 2];
            pixels[i + 2] = r;
        }
    }
    *out = pixels;
    // The wait above has shown that the GPU is finished with these objects, so they can go at once
    // instead of through defer_release.
    list->Release();
    list_allocator->Release();
    fence->Release();
    buffer->Release();
}

} // namespace tarrowen
