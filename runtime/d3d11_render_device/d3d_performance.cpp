/*
 * Connects the shared aftermath diagnostics to a D3D11 device through two hooks that take untyped
 * pointers, one returning the device's removed reason and one releasing a COM object; open fills
 * them in before it initialises, and close undoes its work in reverse.
 */
#include "d3d11_render_device/d3d_performance.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "foundation/utility/log.h"

namespace tarrowen::d3d_performance {

namespace {

u32 removed_reason(void *device) {
    return u32(static_cast<ID3D11Device *>(device)->GetDeviceRemovedReason());
}

void release_object(void *object) {
    static_cast<IUnknown *>(object)->Release();
}

} // namespace

u64 open(ID3D11Device *device, ID3D11DeviceContext *immediate) {
    aftermath::set_report_source("runtime/d3d11_render_device/d3d_performance");
    aftermath::DeviceHooks hooks = {};
    hooks.device = device;
    hooks.removed_reason = removed_reason;
    hooks.release = release_object;
    aftermath::initialize(hooks);
    if (!aftermath::markers_on()) return 0;
    logging::log(LOG_INFO, "AFTERMATH", "Initialized Aftermath");
    return aftermath::create_context_handle(immediate);
}

void close(u64 context_handle) {
    // The handle goes back while the library is still loaded.
    aftermath::release_context_handle(context_handle);
    aftermath::unload();
}

} // namespace tarrowen::d3d_performance
