/*
 * Fills the global hooks through which the render interface, the plugin answers and the system
 * report reach Direct3D 11. install_d3d11_render_device stores the functions, and later calls
 * arrive through those pointers. They cast RenderDevice down unchecked, so they suit only devices
 * that make_device made.
 */
#include "d3d11_render_device/d3d_device_factory.h"

#include "application/plugin/plugin_device_answers.h"
#include "application/rendering/render_interface.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_adapter_probe.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_texture.h"
#include "d3d12/driver_messages.h"
#include "foundation/os/win32/window.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace tarrowen {

namespace {

RenderDevice *make_device(RenderInterface &ri, void *, SwapChainBackend **swap_chains) {
    d3d11::DriverCall driver_call;
    Allocator &a = ri;
    // One object serves as both render device and swap-chain backend, so destroy_device ends both.
    D3DRenderDevice *device = make_new<D3DRenderDevice>(a, a, ri.setup.job_manager, &ri);
    *swap_chains = device;
    return device;
}

void destroy_device(Allocator &a, void *, RenderDevice *device) {
    d3d11::DriverCall driver_call;
    // The allocator has to be the render interface's, which the device was made with.
    make_delete(a, static_cast<D3DRenderDevice *>(device));
}

// DXGI wants the SDL window behind the engine's window; one without Vulkan (SDL's dummy driver,
// headless runs) gets a chain without a window, so the game still renders and reads frames back.
void *native_window(u64 window) {
    if (!window) return nullptr;
    SDL_Window *w = sdlw::sdl_window(reinterpret_cast<win32::Window *>(window)->handle);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_VULKAN) ? w : nullptr;
}

D3DRenderDevice &d3d(RenderDevice &device) {
    return static_cast<D3DRenderDevice &>(device);
}

void *plugin_device(RenderDevice &device) {
    return d3d(device).device;
}

void plugin_texture_2d(RenderDevice &device, u32 handle, void *out) {
    D3DRenderDevice &d = d3d(device);
    const D3DRenderTarget *target = d.resources ? d.resources->render_target(handle) : nullptr;
    if (!target) return;
    // out needs room for three pointers: the resource, its view and its sRGB view. An unknown
    // handle returns above and leaves out untouched.
    void *record[3] = {target->resource ? target->resource->resource : nullptr, target->view.object,
                       target->srgb_view.object};
    memcpy(out, record, sizeof record);
}

void *plugin_swap_chain(RenderDevice &device, u32 swap_chain) {
    return d3d(device).swap_chain(swap_chain);
}

u32 plugin_back_buffer_view(RenderDevice &device, u32 array_slice, u32 mip) {
    D3DRenderDevice &d = d3d(device);
    const RenderTargetDescription *back_buffer =
        d.back_buffer ? d.find_render_target(*d.back_buffer, 0) : nullptr;
    const D3DRenderTarget *target =
        back_buffer && d.resources ? d.resources->render_target(back_buffer->resource.handle) : nullptr;
    // Numbers the views slice by slice: with 4 mips, slice 2 and mip 1 give 9. Without a known
    // back buffer one mip is assumed, giving 3.
    return mip + array_slice * (target ? target->mips : 1);
}

} // namespace

void install_d3d11_render_device() {
    d3d12::quiet_driver_messages();
    plugin_device_answers = {plugin_device, plugin_texture_2d, plugin_swap_chain, plugin_back_buffer_view};
    render_device_factory = {make_device, destroy_device, nullptr};
    D3DRenderDevice::native_window = native_window;
    // native_window accepts only windows with SDL's Vulkan flag, so this has to be set before the
    // windows are made.
    sdlw::set_vulkan_windows(true);
    install_d3d11_adapter_probe();
}

} // namespace tarrowen
