#include "d3d11_render_device/d3d_device_factory.h"

#include "application/rendering/render_interface.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_adapter_probe.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "foundation/os/win32/window.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>

namespace tarrowen {

namespace {

RenderDevice *make_device(RenderInterface &ri, void *, SwapChainBackend **swap_chains) {
    d3d11::DriverCall driver_call;
    Allocator &a = ri;
    D3DRenderDevice *device = make_new<D3DRenderDevice>(a, a, ri.setup.job_manager, &ri);
    *swap_chains = device;
    return device;
}

void destroy_device(Allocator &a, void *, RenderDevice *device) {
    d3d11::DriverCall driver_call;
    make_delete(a, static_cast<D3DRenderDevice *>(device));
}

// DXGI wants the SDL window behind the engine's window; one without Vulkan (SDL's dummy driver,
// headless runs) gets a chain without a window, so the game still renders and reads frames back.
void *native_window(u64 window) {
    if (!window) return nullptr;
    SDL_Window *w = sdlw::sdl_window(reinterpret_cast<win32::Window *>(window)->handle);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_VULKAN) ? w : nullptr;
}

} // namespace

void install_d3d11_render_device() {
    render_device_factory = {make_device, destroy_device, nullptr};
    D3DRenderDevice::native_window = native_window;
    sdlw::set_vulkan_windows(true);
    install_d3d11_adapter_probe();
}

} // namespace tarrowen
