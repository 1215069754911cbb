/*
 * Brings up a Direct3D 11 device on a chosen adapter, feeds it resource work and sorted command
 * entries, and tears it down again. The constructor makes just the resource manager and the DXGI
 * factory; open has to succeed before commands can run, because it makes the device, the immediate
 * context and the main render context. Entries from several contexts are merged and sorted into
 * one list, which then runs either on deferred contexts or serially on the main one. Teardown
 * follows a strict order, since render contexts hand buffers back through the device as they end.
 */
#include "d3d11_render_device/d3d_render_device.h"

#include "application/application/renderer_settings.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_debug_gui_renderer.h"
#include "d3d11_render_device/d3d_instance_merger.h"
#include "d3d11_render_device/d3d_performance.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d12/d3d12.h"
#include "d3d12_render_device/d3d12_names.h"
#include "dxgi_display/display_adapter_list.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "D3DRenderDevice";

// The vendor's stereo library is not on this platform: its initialisation fails, so stereo stays
// off (no handle is ever made).
i32 nvapi_initialize() {
    return -1;
}

// Takes the value of GetDeviceRemovedReason, not the code of the call that failed. Each result is
// a string literal, so it stays valid and needs no freeing.
const char *removed_reason_text(u32 reason) {
    switch (reason) {
    case 0:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = S_OK";
    case 0x887A0001:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_INVALID_CALL";
    case 0x887A0005:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_REMOVED";
    case 0x887A0006:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_HUNG";
    case 0x887A0007:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_RESET";
    case 0x887A0020:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DRIVER_INTERNAL_ERROR";
    default:
        return "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = Unknown reason";
    }
}

// The adapter of `index` when its description can be read.
IDXGIAdapter *adapter_at(IDXGIFactory *factory, u32 index, DXGI_ADAPTER_DESC &desc) {
    IDXGIAdapter *a = nullptr;
    if (factory->EnumAdapters(index, &a) != S_OK || !a) return nullptr;
    if (a->GetDesc(&desc) == S_OK) return a;
    a->Release();
    return nullptr;
}

} // namespace

const char *D3DRenderDevice::hresult_name(u32 hr, ID3D11Device *device) {
    // The shared table knows the same sixteen codes; this one spells out the others' numbers.
    if (hr == HRESULT_DXGI_ERROR_DEVICE_REMOVED && device)
        return removed_reason_text(u32(device->GetDeviceRemovedReason()));
    // The shared table reports a miss by its text, so a change to its "Unknown Error" wording
    // would stop the numeric fallback from being reached. A code outside the table, say 0x1234,
    // then comes back as "0x1234".
    const char *name = tarrowen::hresult_name(hr);
    if (strcmp(name, "Unknown Error") != 0) return name;
    static char text[32];
    snprintf(text, sizeof text, "%#x", hr);
    return text;
}

const char *D3DRenderDevice::feature_level_name(u32 level) {
    // The levels this device asks for; the shared table also names 11_1 and above.
    const bool named = level == D3D_FEATURE_LEVEL_9_1 || level == D3D_FEATURE_LEVEL_9_2 ||
                       level == D3D_FEATURE_LEVEL_9_3 || level == D3D_FEATURE_LEVEL_10_0 ||
                       level == D3D_FEATURE_LEVEL_10_1 || level == D3D_FEATURE_LEVEL_11_0;
    return named ? tarrowen::feature_level_name(level) : "";
}

D3DRenderDevice::D3DRenderDevice(Allocator &backing, void *jobs, void *renderer)
    : RenderDevice(backing), allocator("D3DRenderDevice", backing), job_manager(jobs),
      render_interface(renderer), deferred_pool(allocator), swap_chains_table(allocator) {
    // The resource manager receives a reference to a device object that has no D3D device yet;
    // device and immediate stay null until open fills them in.
    resources = make_new<D3DResourceManager>(allocator, *this, allocator);
    d3d11::DriverCall driver_call;
    CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory);
    nvapi_available = nvapi_initialize() == 0;
}

D3DRenderDevice::~D3DRenderDevice() {
    d3d11::DriverCall driver_call;
    d3d_performance::close(aftermath_context);
    aftermath_context = 0;
    // The debug GUI renderer is shared through static functions, so its objects are dropped just
    // when it is using this device, not when it was set up with another one.
    if (device && DebugGuiRenderer::device() == device) DebugGuiRenderer::invalidate_device_objects();
    // The pool goes before the main context, because the pooled contexts' batches release their
    // buffers through it.
    release_deferred_pool();
    make_delete(allocator, merger);
    merger = nullptr;
    // The context's batch releases its buffer through update_resources, which must not reach it.
    D3DRenderContext *main_context = render_context;
    render_context = nullptr;
    if (main_context) make_delete(allocator, main_context);
    if (immediate) {
        // ClearState drops the references the pipeline holds on bound objects, and Flush lets
        // D3D11 carry out destruction it has put off. Both come before the resource manager goes.
        immediate->ClearState();
        immediate->Flush();
    }
    make_delete(allocator, resources);
    resources = nullptr;
    // Chains marked as not owned are left for their owner to release. Table slots without a chain
    // are skipped.
    for (SwapChainEntry &e : swap_chains_table)
        if (e.swap_chain && e.owned) e.swap_chain->Release();
    swap_chains_table.set_capacity(0);
    release_com(debug);
    if (immediate && immediate_owned) immediate->Release();
    immediate = nullptr;
    if (device && device_owned) device->Release();
    device = nullptr;
    release_com(fullscreen_output);
    release_com(adapter);
    // The factory goes last, after the adapter and output that were obtained through it.
    release_com(factory);
}

void D3DRenderDevice::enumerate_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) {
    d3d11::DriverCall driver_call;
    list_display_adapters(a, list);
}

// May be called again: adapter, output, device and contexts from an earlier call are dropped and
// made anew. The pointer must refer to a RenderDeviceParams, as the cast checks nothing. A failed
// device creation returns false, while a feature level below the requested one ends in
// fatal_error.
bool D3DRenderDevice::open(const void *renderer_settings) {
    d3d11::DriverCall driver_call;
    const RenderDeviceParams &p = *static_cast<const RenderDeviceParams *>(renderer_settings);
    const char *function = "tarrowen::D3DRenderDevice::open";
    vsync = p.vsync;
    d3d12::gpu_stall_timeout_ms = p.gpu_timeout_ms;
    release_com(adapter);
    release_com(fullscreen_output);

    if (factory) adapter = adapter_at(factory, p.adapter_index, adapter_desc);
    if (adapter) {
        // A DXGI description holds 128 UTF-16 units, and a unit takes at most 3 bytes in UTF-8, so
        // 384 bytes and the terminator fit.
        char name[512];
        adapter_description_utf8(adapter_desc.Description, name, sizeof name);
        logging::log(LOG_INFO, CHANNEL, temp_printf("choosing adapter: %d (%s)", int(p.adapter_index), name));
    } else if (factory) {
        // Without an adapter the device cannot be made at all: the first one stands in.
        logging::log(
            LOG_WARNING, CHANNEL,
            temp_printf("adapter index %u names no usable adapter; using adapter 0", p.adapter_index));
        adapter = adapter_at(factory, 0, adapter_desc);
    }
    if (adapter) {
        IDXGIOutput *o = nullptr;
        for (UINT i = 0; adapter->EnumOutputs(i, &o) != DXGI_ERROR_NOT_FOUND; ++i) {
            // EnumOutputs adds a reference to each output it returns, so those not kept are
            // released at once. With fullscreen_output 1 and three outputs, 0 and 2 are released
            // and 1 is kept; an index past the last output leaves the member null.
            if (i == p.fullscreen_output && !fullscreen_output)
                fullscreen_output = o;
            else
                o->Release();
        }
    }

    release_com(debug);
    release_com(immediate);
    release_com(device);
    // D3D11CreateDevice tries the levels in array order and takes the first one the adapter
    // supports, so the highest must stay in front. The count of 4 in the call has to match this
    // array.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3};
    D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL(0);
    // D3D11 requires the driver type UNKNOWN when an adapter is passed. With that type and a null
    // adapter the call fails, which the check below reports.
    const HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                         p.debug_layer ? UINT(D3D11_CREATE_DEVICE_DEBUG) : 0u, levels, 4,
                                         D3D11_SDK_VERSION, &device, &obtained, &immediate);
    if (FAILED(hr)) {
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, function,
                             "D3D11CreateDevice failed. HRESULT: %u=%s", u32(hr),
                             hresult_name(u32(hr), nullptr));
        return false;
    }
    feature_level = u32(obtained);
    aftermath_context = d3d_performance::open(device, immediate);

    if (p.debug_layer && device->QueryInterface(IID_ID3D11Debug, (void **)&debug) == S_OK) {
        ID3D11InfoQueue *queue = nullptr;
        if (device->QueryInterface(IID_ID3D11InfoQueue, (void **)&queue) == S_OK) {
            // With a debugger attached, the debug layer now stops at the call that caused a
            // corruption or error message, instead of just logging it.
            queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, TRUE);
            queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, TRUE);
            D3D11_MESSAGE_ID denied[] = {0x300161};
            D3D11_INFO_QUEUE_FILTER filter = {};
            filter.DenyList.NumIDs = 1;
            filter.DenyList.pIDList = denied;
            // The deny list keeps messages with this one ID out of the queue's storage; other
            // messages are still stored.
            queue->AddStorageFilterEntries(&filter);
            queue->Release();
        }
    }
    // Feature level constants grow with the level, so a plain comparison works: an obtained 10_1
    // (0xa100) is below a required 11_0 (0xb000) and stops here.
    if (feature_level < p.feature_level)
        fatal_error("Requires a graphics card that supports at least feature level: %s",
                    feature_level_name(p.feature_level));
    // The record's third and fourth words: the back buffers' sample count and quality.
    sample_count = p.fixed_one;
    sample_quality = p.streaming_texture_pool_size;
    if (!debug && p.debug_layer) device->QueryInterface(IID_ID3D11Debug, (void **)&debug);

    // Follows the destructor's order: pool first, then the merger, then the main context, with
    // render_context already null while the old one is being deleted.
    release_deferred_pool();
    make_delete(allocator, merger);
    merger = nullptr;
    D3DRenderContext *previous = render_context;
    render_context = nullptr;
    if (previous) make_delete(allocator, previous);
    render_context = make_new<D3DRenderContext>(allocator, *this, *resources, immediate);
    // Without a job manager the merger is still made, but with a null pool.
    merger = make_new<InstanceMerger>(allocator, allocator, *this,
                                      job_manager ? static_cast<JobManager *>(job_manager)->pool : nullptr);
    DebugGuiRenderer::init(device, immediate);
    // A missing debug GUI is not fatal: the failure is logged and open still succeeds.
    if (!DebugGuiRenderer::ready() && !DebugGuiRenderer::create_device_objects())
        logging::log(LOG_ERROR, "D3DRenderDevice", "The debug GUI renderer could not be made; no debug GUI");
    return true;
}

void D3DRenderDevice::update_render_settings(render_settings &settings) {
    using Entry = render_settings::Entry;
    // Entries that are missing are skipped, never added. A feature level string the user has
    // filled in is kept; just an empty one is replaced, for example by "DX11_0".
    Entry *level = render_settings::find(settings, IdString32("feature_level").id());
    if (level && level->value.kind == render_settings::STRING && level->value.string->empty())
        level->value.set_string(settings.allocator(), feature_level_name(feature_level));
    if (Entry *stereo = render_settings::find(settings, IdString32("nv_stereo").id()))
        stereo->value.set_bool(stereo_handle != nullptr);
}

void D3DRenderDevice::update_resources(u32 count, RenderResourceContext *const *contexts) {
    // The resource manager pointer is null once the destructor has deleted it, so late calls end
    // here.
    if (!resources) return;
    // Releases below must not meet views the main context still has bound.
    if (render_context) render_context->reset();
    // Contexts are processed in the order given. While render_context is null, as during teardown,
    // the resource manager gets a null device context.
    for (u32 i = 0; i < count; ++i)
        resources->process_resource_context(*contexts[i], render_context ? render_context->context : nullptr);
}

void D3DRenderDevice::dispatch_render_contexts(u32 count, RenderContext *const *contexts) {
    if (!render_context) return;
    // Every context's entries in the order given; the stable sort keeps that order for equal keys.
    TempAllocator temp;
    // The merged list lives in temporary memory that ends with this call, so whatever reads it
    // must be done before the return.
    Array<CommandEntry> merged(temp);
    u32 total = 0;
    for (u32 i = 0; i < count; ++i)
        total += contexts[i]->entries.size();
    // Sizing first avoids regrowing: contexts of 3 and 2 entries reserve 5 at once.
    merged.reserve(total);
    for (u32 i = 0; i < count; ++i)
        for (const CommandEntry &e : contexts[i]->entries)
            merged.push_back(e);
    radix_sort_commands(merged, &temp);
    // The deferred path takes precedence, and the instance merger is not used there even when its
    // switch is on.
    if (deferred_contexts_enabled()) {
        dispatch_deferred(merged.size(), merged.data());
        return;
    }
    // Serial execution on the immediate context; execute hands its input layouts on at its end.
    if (merger && render_globals::instance_merger_switch()) {
        // Queued before execute, so the workers can gather batchable draws while the main context
        // works through the same entries.
        merger->queue_merge_jobs(merged.size(), merged.data());
        render_context->merger = merger;
        render_context->execute(merged.size(), merged.data());
        // The pointer is set for this one execute. Left in place, it would still be there for a
        // later serial dispatch made with the merger switch off.
        render_context->merger = nullptr;
        // Comes after execute has returned, as the reset ends the use of this dispatch's linear
        // allocations.
        ThreadLinearAllocator::reset();
        return;
    }
    render_context->execute(merged.size(), merged.data());
}

void D3DRenderDevice::wait_for_gpu_idle() {
    d3d11::DriverCall driver_call;
    if (!immediate) return;
    if (render_context) render_context->reset();
    // Unbinds everything from the immediate context and submits the commands queued so far.
    // Without a device context, before open, the method has already returned.
    immediate->ClearState();
    immediate->Flush();
}

// The description is dereferenced without a test, so it must not be null; the same holds for
// dealloc.
void D3DRenderDevice::alloc(RenderResource *description) {
    resources->alloc(*description, nullptr);
}

void D3DRenderDevice::dealloc(RenderResource *description) {
    resources->dealloc(*description);
}

} // namespace tarrowen
