/*
 * Manages the device's swap chains from creation to release, with fullscreen switching, resizing
 * and presenting, and also handles GPU fences and texture copies to and from the CPU. Chains sit
 * in a table and are known by index; a released entry stays in place for reuse, so the other
 * indices remain valid. Most chain methods go through swap_chain(), which gives null for an index
 * that is not in use, and then do nothing. The fullscreen output and the vsync flag are shared by
 * all chains. create_swap_chain fills its entry, has the back-buffer targets made and then
 * presents once. read_texture and write_texture exchange red and blue for R8G8B8A8 textures, so
 * callers handle B8G8R8A8 texels.
 */
#include "application/rendering/render_interface.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_debug_gui_renderer.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_texture.h"
#include "engine/renderer/device/rps_data_pool.h"
#include "foundation/os/thread.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// B8G8R8A8 from R8G8B8A8 and back: the first and third byte of each texel change places.
void swap_red_blue(u8 *texels, u64 bytes) {
    // The bound leaves an incomplete last texel alone: of 10 bytes, the first 8 are swapped and
    // the last 2 stay.
    for (u64 i = 0; i + 3 < bytes; i += 4) {
        const u8 r = texels[i];
        texels[i] = texels[i + 2];
        texels[i + 2] = r;
    }
}

// The R8G8B8A8 formats have consecutive values in DXGI_FORMAT, so one range covers the typeless,
// sRGB and integer variants too.
bool rgba8_family(DXGI_FORMAT f) {
    return f >= 27 && f <= 32;
}

} // namespace

// Optional hook that turns the engine's window value into the native handle. While it is null, the
// value is taken to be the HWND itself.
void *(*D3DRenderDevice::native_window)(u64 window) = nullptr;

IDXGISwapChain *D3DRenderDevice::swap_chain(u32 index) {
    return index < swap_chains_table.size() && swap_chains_table[index].in_use
               ? swap_chains_table[index].swap_chain
               : nullptr;
}

u32 D3DRenderDevice::create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) {
    const char *function = "tarrowen::D3DRenderDevice::create_swap_chain";
    d3d11::DriverCall driver_call;
    HWND hwnd = native_window ? native_window(window) : reinterpret_cast<HWND>(window);
    DXGI_SWAP_CHAIN_DESC desc = {};
    // A refresh rate of 0/0 leaves the rate to DXGI.
    desc.BufferDesc = {width,
                       height,
                       {0, 0},
                       DXGI_FORMAT_R8G8B8A8_UNORM,
                       DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                       DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc = {sample_count, sample_quality};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = hwnd;
    // The chain starts windowed even when fullscreen is asked for, and switches once it exists, as
    // DXGI recommends.
    desc.Windowed = TRUE;
    // This effect allows a multisampled back buffer, which the flip effects do not, and SampleDesc
    // may ask for one.
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    IDXGISwapChain *chain = nullptr;
    const HRESULT hr = factory->CreateSwapChain(device, &desc, &chain);
    if (FAILED(hr)) {
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, function,
                             "CreateSwapChain failed with code '%s'", hresult_name(u32(hr), device));
        return NONE;
    }
    // With no flags DXGI keeps watching the window and handles Alt+Enter itself.
    factory->MakeWindowAssociation(hwnd, 0);
    // A null fullscreen_output lets DXGI pick the output.
    if (fullscreen) chain->SetFullscreenState(TRUE, fullscreen_output);

    u32 index = swap_chains_table.size();
    // Takes the lowest free entry before growing the table: with entries 0 and 2 in use, the new
    // chain gets 1.
    for (u32 i = 0; i < swap_chains_table.size(); ++i)
        if (!swap_chains_table[i].in_use) {
            index = i;
            break;
        }
    if (index == swap_chains_table.size()) swap_chains_table.push_back(SwapChainEntry());
    // The reference is taken after push_back, since growing the table can move its entries. The
    // fields must be set before the calls below, because swap_chain() answers only for an entry in
    // use.
    SwapChainEntry &e = swap_chains_table[index];
    e.window = window;
    e.swap_chain = chain;
    e.owned = 1;
    e.in_use = 1;
    e.occluded = 0;
    add_swap_chain(index); // makes the back-buffer wrapper and the per-swap-chain targets
    present(index);
    return index;
}

void D3DRenderDevice::release_swap_chain(u32 index) {
    // Lets release_all_swap_chains call this for every entry, including those already released.
    if (index >= swap_chains_table.size() || !swap_chains_table[index].in_use) return;
    d3d11::DriverCall driver_call;
    SwapChainEntry &e = swap_chains_table[index];
    // DXGI does not allow a chain to be released while it is fullscreen.
    e.swap_chain->SetFullscreenState(FALSE, nullptr);
    // The wrapper and targets go while the entry still holds its chain; the chain itself is
    // released only after the GPU has finished with it.
    remove_swap_chain(index);
    wait_for_gpu_idle();
    // A chain the device does not own is only forgotten, and its reference stays with its owner.
    if (e.owned) e.swap_chain->Release();
    e = SwapChainEntry();
}

void D3DRenderDevice::release_all_swap_chains() {
    wait_for_gpu_idle();
    for (u32 i = 0; i < swap_chains_table.size(); ++i)
        release_swap_chain(i);
    if (render_context) make_delete(allocator, render_context);
    // Cleared because present tests this pointer before it rewinds the dynamic buffers.
    render_context = nullptr;
}

u32 D3DRenderDevice::find_swap_chain(u64 window) {
    for (u32 i = 0; i < swap_chains_table.size(); ++i)
        if (swap_chains_table[i].in_use && swap_chains_table[i].window == window) return i;
    return NONE;
}

void D3DRenderDevice::back_buffer_size(u32 index, u32 &width, u32 &height) {
    // The size stays 0 by 0 when there is no such chain or its description can't be read.
    width = height = 0;
    IDXGISwapChain *chain = swap_chain(index);
    DXGI_SWAP_CHAIN_DESC desc;
    if (!chain || FAILED(chain->GetDesc(&desc))) return;
    width = desc.BufferDesc.Width;
    height = desc.BufferDesc.Height;
}

// The output comes with a reference that the caller must release or keep. An index past the
// adapter's last output gives null.
IDXGIOutput *D3DRenderDevice::output_by_index(u32 index) {
    IDXGIOutput *o = nullptr;
    if (!adapter || FAILED(adapter->EnumOutputs(index, &o))) return nullptr;
    return o;
}

// A negative output leaves the choice to DXGI, and its pick then becomes the device's
// fullscreen_output.
void D3DRenderDevice::set_fullscreen_output(u32 index, bool fullscreen, i32 output) {
    IDXGISwapChain *chain = swap_chain(index);
    if (!chain) return;
    d3d11::DriverCall driver_call;
    BOOL state = FALSE;
    IDXGIOutput *target = nullptr;
    if (!fullscreen) {
        // GetFullscreenState adds a reference to the output it returns, so the output is released
        // even though only the state matters here.
        chain->GetFullscreenState(&state, &target);
        release_com(target);
        if (state) chain->SetFullscreenState(FALSE, nullptr);
        return;
    }
    if (output >= 0) {
        // The reference from output_by_index moves into fullscreen_output. If the index names no
        // output, the earlier one is kept and used below.
        if (IDXGIOutput *o = output_by_index(u32(output))) {
            release_com(fullscreen_output);
            fullscreen_output = o;
        }
    }
    chain->GetFullscreenState(&state, &target);
    // Only the pointers are compared, so target can be released straight after.
    const bool on_output = state && target && target == fullscreen_output;
    release_com(target);
    if (on_output && output >= 0) return;
    const HRESULT hr = chain->SetFullscreenState(TRUE, output >= 0 ? fullscreen_output : nullptr);
    if (FAILED(hr) || output >= 0) return;
    // DXGI chose the output: it becomes the device's.
    if (SUCCEEDED(chain->GetFullscreenState(&state, &target)) && state && target) {
        release_com(fullscreen_output);
        // The reference just obtained is kept here, which is why this branch does not release
        // target.
        fullscreen_output = target;
    } else {
        release_com(target);
    }
}

// ResizeTarget changes the window's size, or the display mode when fullscreen. The back buffers
// keep their size until resize_swap_chain_implementation runs.
void D3DRenderDevice::set_resolution(u32 index, u32 width, u32 height) {
    IDXGISwapChain *chain = swap_chain(index);
    if (!chain) return;
    d3d11::DriverCall driver_call;
    DXGI_SWAP_CHAIN_DESC desc;
    if (FAILED(chain->GetDesc(&desc))) return;
    DXGI_MODE_DESC mode = desc.BufferDesc;
    mode.Width = width;
    mode.Height = height;
    // The current rate may not exist for the new size, so DXGI chooses one.
    mode.RefreshRate = {0, 0};
    chain->ResizeTarget(&mode);
}

namespace {

// The window's chain's fullscreen state and target (which the caller releases); false without a
// chain.
bool window_state(D3DRenderDevice &d, u64 window, BOOL &state, IDXGIOutput *&target) {
    // Both are set before any early exit, because the callers below ignore the result and read
    // them directly.
    state = FALSE;
    target = nullptr;
    const u32 index = d.find_swap_chain(window);
    IDXGISwapChain *chain = index == SwapChainBackend::NONE ? nullptr : d.swap_chain(index);
    return chain && SUCCEEDED(chain->GetFullscreenState(&state, &target));
}

} // namespace

bool D3DRenderDevice::is_fullscreen(u64 window) {
    BOOL state;
    IDXGIOutput *target;
    window_state(*this, window, state, target);
    release_com(target);
    return state != FALSE;
}

// Gives the adapter's index of the output the window is fullscreen on, or NONE when it is
// windowed, has no chain or no output matches.
u32 D3DRenderDevice::fullscreen_output_index(u64 window) {
    BOOL state;
    IDXGIOutput *target;
    window_state(*this, window, state, target);
    u32 found = NONE;
    DXGI_OUTPUT_DESC wanted;
    if (state && target && SUCCEEDED(target->GetDesc(&wanted))) {
        IDXGIOutput *o = nullptr;
        for (UINT i = 0; found == NONE && adapter && adapter->EnumOutputs(i, &o) != DXGI_ERROR_NOT_FOUND;
             ++i) {
            DXGI_OUTPUT_DESC d;
            // Outputs are matched by monitor handle, since enumeration may return a different
            // interface pointer for the same output.
            if (SUCCEEDED(o->GetDesc(&d)) && d.Monitor == wanted.Monitor) found = i;
            o->Release();
        }
    }
    release_com(target);
    return found;
}

void D3DRenderDevice::resize_swap_chain_implementation(u32 index, u32 width, u32 height) {
    const char *function = "tarrowen::D3DRenderDevice::resize_swap_chain_implementation";
    IDXGISwapChain *chain = swap_chain(index);
    if (!chain) return;
    d3d11::DriverCall driver_call;
    DXGI_SWAP_CHAIN_DESC desc;
    HRESULT hr = chain->GetDesc(&desc);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, function,
                             "[D3DRenderDevice] Failed to GetDesc from swapchain: %s",
                             hresult_name(u32(hr), device));
    // ResizeBuffers fails while any reference to a back buffer is held, so the caller must have
    // let go of the back-buffer views and wrapper by now.
    wait_for_gpu_idle();
    // Buffer count and format carry over from the current description, and the flags match the
    // mode-switch flag given at creation. A width or height of 0 makes DXGI take it from the
    // window's client area.
    hr = chain->ResizeBuffers(desc.BufferCount, width, height, desc.BufferDesc.Format, 2);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, function,
                             "[D3DRenderDevice] Failed to ResizeBuffers: %s", hresult_name(u32(hr), device));
    hr = chain->GetDesc(&desc);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, function,
                             "[D3DRenderDevice] Failed to GetDesc from swapchain: %s",
                             hresult_name(u32(hr), device));
}

void D3DRenderDevice::present(u32 index) {
    IDXGISwapChain *chain = swap_chain(index);
    if (!chain) return;
    d3d11::DriverCall driver_call;
    // The debug GUI is drawn over the chain's back buffer alone, then its copy is freed.
    if (gui_draw_data.valid && gui_draw_data.lists && DebugGuiRenderer::ready()) {
        // Each step of this lookup may come up empty, and the GUI is then left out of the frame.
        const RenderTargetDescription *bb = back_buffer ? find_render_target(*back_buffer, index) : nullptr;
        const D3DRenderTarget *target = bb ? resources->render_target(bb->resource.handle) : nullptr;
        if (target && !target->target_views.empty() && target->target_views[0].object) {
            immediate->OMSetRenderTargets(1, &target->target_views[0].object, nullptr);
            DebugGuiRenderer::render_draw_data(gui_draw_data, *resources);
        }
    }
    // The lists are freed even if they were not drawn, for instance when the GUI renderer was not
    // ready.
    if (gui_draw_data.lists && render_interface) {
        RenderInterface &ri = *static_cast<RenderInterface *>(render_interface);
        if (ri.free_debug_gui_lists)
            ri.free_debug_gui_lists(ri, gui_draw_data.lists, gui_draw_data.list_count);
    }
    // Cleared so that the next present neither draws nor frees the same lists again. With several
    // chains, the first one presented uses up the GUI data.
    gui_draw_data = {};
    SwapChainEntry &e = swap_chains_table[index];
    // While the window is hidden, a test present only asks whether it can be shown again. Once
    // that succeeds, occluded clears and the following call presents a frame.
    const HRESULT hr = chain->Present(vsync ? 1 : 0, e.occluded ? UINT(DXGI_PRESENT_TEST) : 0u);
    e.occluded = hr == DXGI_STATUS_OCCLUDED;
    // The steps below wait until a present is not occluded, so the dynamic buffers keep their
    // positions until then.
    if (e.occluded) return;
    if (render_context) {
        // The next frame writes its dynamic vertices and indices from the start of the buffers
        // again.
        render_context->dynamic_vertices.position = 0;
        render_context->dynamic_indices.position = 0;
    }
    if (stream_pool) stream_pool->collect_garbage();
}

// One flag serves every chain, whichever index is passed.
void D3DRenderDevice::set_vsync(u32 swap_chain_index, bool on) {
    (void)swap_chain_index;
    vsync = on;
}

// Ends the frame for the copies that stand in for a render target sampled while it is being drawn
// to.
void D3DRenderDevice::end_frame() {
    if (resources) resources->copy_cache->end_frame();
}

void D3DRenderDevice::create_fence(ID3D11Query **fence) {
    d3d11::DriverCall driver_call;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    // On failure *fence is not usable as a query. create_gpu_fence starts from null, and
    // wait_for_fence returns at once for null.
    const HRESULT hr = device->CreateQuery(&desc, fence);
    if (FAILED(hr)) {
        error_handler::error(
            CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__, "tarrowen::D3DRenderDevice::create_fence",
            "create_fence: failed to create query. HRESULT: %u=%s", u32(hr), hresult_name(u32(hr), device));
        return;
    }
    // An event query has no Begin: End places the marker, which signals once the GPU has finished
    // all commands before it.
    immediate->End(*fence);
}

// Takes over the caller's reference: the fence is released here however the wait ends, and must
// not be used afterwards.
void D3DRenderDevice::wait_for_fence(ID3D11Query *fence) {
    if (!fence) return;
    d3d11::DriverCall driver_call;
    for (;;) {
        // Flags of 0 let GetData flush the command buffer. Without that the marker might not reach
        // the GPU and the loop would not end. S_FALSE means still pending, so the loop yields and
        // asks again.
        const HRESULT hr = immediate->GetData(fence, nullptr, 0, 0);
        if (hr == S_OK) break;
        // A removed device never passes the fence: waiting ends on any failure.
        if (FAILED(hr)) {
            logging::log(LOG_ERROR, "D3DRenderDevice",
                         temp_printf("wait_for_fence stopped waiting: %s", hresult_name(u32(hr), device)));
            break;
        }
        os::yield_thread();
    }
    fence->Release();
}

void *D3DRenderDevice::create_gpu_fence() {
    ID3D11Query *fence = nullptr;
    create_fence(&fence);
    return fence;
}

// *out stays null on any failure. On success it points to tightly packed rows allocated from a,
// which the caller must free.
void D3DRenderDevice::read_texture(const RenderTargetDescription &target, Allocator &a, void **out) {
    *out = nullptr;
    D3DRenderTarget *record = resources ? resources->render_target(target.resource.handle) : nullptr;
    if (!record || !record->resource || !record->resource->resource ||
        record->resource->view_dimension == D3D11_SRV_DIMENSION_UNKNOWN)
        return;
    const D3DPixelFormat *f = d3d_pixel_format(target.format);
    if (!f) return;
    d3d11::DriverCall driver_call;
    ID3D11Texture2D *texture = static_cast<ID3D11Texture2D *>(record->resource->resource);
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    ID3D11Texture2D *staging = texture;
    // A texture the CPU can already read is mapped directly; any other goes through a staging
    // copy.
    const bool readable = desc.BindFlags == 0 && desc.Usage != D3D11_USAGE_DEFAULT &&
                          (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ);
    if (!readable) {
        D3D11_TEXTURE2D_DESC s = desc;
        s.Usage = D3D11_USAGE_STAGING;
        // A staging texture may have no bind flags. Size, format and levels stay as in the source,
        // because CopyResource needs both to match.
        s.BindFlags = 0;
        s.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        s.MiscFlags = 0;
        staging = nullptr;
        if (FAILED(device->CreateTexture2D(&s, nullptr, &staging))) return;
        immediate->CopyResource(staging, texture);
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Map waits until the GPU has finished the copy, so this call can stall.
    if (SUCCEEDED(immediate->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        const u32 row = f->info.bits * target.width / 8;
        u8 *texels = static_cast<u8 *>(a.allocate(u64(target.height) * row, 4).pointer);
        // The driver may pad its rows: 640 texels of 32 bits need 2560 bytes, while RowPitch can
        // be larger. The row-by-row copy drops the padding.
        if (mapped.RowPitch == row) {
            memcpy(texels, mapped.pData, u64(target.height) * row);
        } else {
            for (u32 y = 0; y < target.height; ++y)
                memcpy(texels + u64(y) * row,
                       static_cast<const u8 *>(mapped.pData) + u64(y) * mapped.RowPitch, row);
        }
        if (rgba8_family(desc.Format)) swap_red_blue(texels, u64(target.height) * row);
        immediate->Unmap(staging, 0);
        *out = texels;
    }
    // Only the copy made here is released; the target's own texture still belongs to its record.
    if (staging != texture) staging->Release();
}

// data must hold target.height rows without padding. For R8G8B8A8 textures its red and blue are
// exchanged in place, so the caller's buffer is changed afterwards.
void D3DRenderDevice::write_texture(const RenderTargetDescription &target, void *data) {
    D3DRenderTarget *record = resources ? resources->render_target(target.resource.handle) : nullptr;
    const D3DPixelFormat *f = d3d_pixel_format(target.format);
    if (!record || !record->resource || !record->resource->resource || !f ||
        record->resource->view_dimension == D3D11_SRV_DIMENSION_UNKNOWN)
        return;
    d3d11::DriverCall driver_call;
    ID3D11Texture2D *texture = static_cast<ID3D11Texture2D *>(record->resource->resource);
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    // A width of 0 counts as 1, so a 32-bit format then has a pitch of 4 bytes.
    const u32 pitch = f->info.bits / 8 * (target.width ? target.width : 1);
    if (rgba8_family(desc.Format)) swap_red_blue(static_cast<u8 *>(data), u64(target.height) * pitch);
    const D3D11_SUBRESOURCE_DATA initial = {data, pitch, 0};
    // The data fills the top level: a one-level texture of it replaces that level alone.
    desc.MipLevels = 1;
    desc.MiscFlags = 0;
    ID3D11Texture2D *source = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, &initial, &source))) return;
    immediate->CopySubresourceRegion(texture, 0, 0, 0, 0, source, 0, nullptr);
    // Direct3D keeps the source alive until the queued copy has run, so it can be released at
    // once.
    source->Release();
}

// first carries an Allocator pointer and second the address of the result pointer, both as
// integers. The result is null if the target or its description is missing; otherwise
// read_texture's rules apply.
void D3DRenderDevice::read_back(u32 render_target, u64 first, u64 second) {
    void **out = reinterpret_cast<void **>(second);
    *out = nullptr;
    D3DRenderTarget *record = resources ? resources->render_target(render_target) : nullptr;
    if (!record || !record->description) return;
    read_texture(*record->description, *reinterpret_cast<Allocator *>(first), out);
}

} // namespace tarrowen
