#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderInterface;

// A render fence for code that holds the render interface by pointer only: the index of a new
// fence, then a wait (no job help, no window pumping) until the render thread passed it. Without a
// render interface, or with rendering off, a fence has always passed.
u32 create_render_fence(RenderInterface *render_interface);
void wait_for_render_fence(RenderInterface *render_interface, u32 fence);

} // namespace tarrowen
