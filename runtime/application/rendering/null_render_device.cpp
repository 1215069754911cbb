/*
 * Reports a fatal error from the four device calls that create or free GPU resources and contexts,
 * while the device's other overrides are no-ops defined in the header.
 */
#include "application/rendering/null_render_device.h"

#include "foundation/utility/error_handler.h"

namespace tarrowen {

void NullRenderDevice::alloc(RenderResource *) {
    fatal_error("not implemented for this device");
}

void NullRenderDevice::dealloc(RenderResource *) {
    fatal_error("not implemented for this device");
}

RenderResourceContext *NullRenderDevice::allocate_new_resource_context(bool) {
    fatal_error("not implemented");
}

void NullRenderDevice::deallocate_resource_context(RenderResourceContext *) {
    fatal_error("not implemented");
}

} // namespace tarrowen
