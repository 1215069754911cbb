#pragma once

#include "engine/scene/render_primitive_object.h"

namespace tarrowen {

// The render world's own debug drawing, made on the render thread: a line object with two lists
// (the first emptied for every view, the second kept from view to view) and two line renderers,
// depth-tested and drawn over everything (in screen pixels), each with one list.
struct RenderWorldDebugLines {
    RenderWorldDebugLines(Allocator &a, ShaderManager *shaders);
    ~RenderWorldDebugLines();

    void allocate_resources(RenderResourceContext &context);
    void deallocate_resources(RenderResourceContext &context);
    void reload_shaders(ShaderManager *shaders);
    // Before a view: the lists that do not outlive a view are emptied.
    void begin_view();
    // After a view's draws: every list goes to its drawer, which records into the view's last context.
    void render(RenderContext &last, const RenderCamera &camera, RenderDevice *device);

    RenderLineObject line_object;
    LineObject *lists[2];
    RenderPrimitiveObject renderers[2];
    RenderLineList *renderer_lists[2];
};

} // namespace tarrowen
