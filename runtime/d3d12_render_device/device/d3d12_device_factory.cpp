#include "d3d12_render_device/device/d3d12_device_factory.h"

#include "application/rendering/render_interface.h"
#include "d3d12/driver_messages.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/os/win32/window.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>

namespace tarrowen {

namespace {

RenderDevice *make_device(RenderInterface &ri, void *, SwapChainBackend **swap_chains) {
    D3D12DriverCall driver_call; // the driver's own code uses the global operators
    // The device records its render contexts on the application's job workers.
    Allocator &a = ri;
    D3D12RenderDevice *device = make_new<D3D12RenderDevice>(a, a, ri.setup.job_manager, &ri);
    *swap_chains = device;
    return device;
}

void destroy_device(Allocator &a, void *, RenderDevice *device) {
    D3D12DriverCall driver_call;
    make_delete(a, static_cast<D3D12RenderDevice *>(device));
}

// The renderer knows a window by the engine's window object; DXGI wants the SDL window behind it.
// A window without Vulkan (SDL's dummy driver, headless runs) has no surface to present to: the
// chain is then made window-less, so the game still renders and can read its frames back.
void *native_window(u64 window) {
    if (!window) return nullptr;
    SDL_Window *w = sdlw::sdl_window(reinterpret_cast<win32::Window *>(window)->handle);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_VULKAN) ? w : nullptr;
}

} // namespace

void install_d3d12_render_device() {
    d3d12::quiet_driver_messages();
    render_device_factory = {make_device, destroy_device, nullptr};
    render_device_modifier_types = d3d12_modifier_types::register_types;
    D3D12RenderDevice::native_window = native_window;
    sdlw::set_vulkan_windows(true);
}

} // namespace tarrowen
