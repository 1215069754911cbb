/*
 * Creates the line lists through their drawers, empties the per-view ones and passes the lists'
 * contents to the drawers once a view has been drawn. Lines meant for one view have to be added
 * between begin_view and render, since begin_view drops what those lists held. Render resources
 * are handled apart from construction and destruction, because they need a resource context.
 */
#include "application/rendering/render_world_debug_lines.h"

namespace tarrowen {

RenderWorldDebugLines::RenderWorldDebugLines(Allocator &a, ShaderManager *shaders)
    : line_object(a, IdString32("line_object"), 0, 0.0f, shaders), renderers{{a, 0, 0.0f, shaders,
                                                                              RenderPrimitiveObject::LINES},
                                                                             {a, 1, 0.0f, shaders,
                                                                              RenderPrimitiveObject::LINES}} {
    // Iterating by reference to the pointer stores each new object in the array; the first one
    // made, lists[0], is the one begin_view resets.
    for (LineObject *&l : lists)
        l = line_object.create_line_object();
    for (u32 i = 0; i < 2; ++i)
        renderer_lists[i] = renderers[i].create_line_list();
}

RenderWorldDebugLines::~RenderWorldDebugLines() {
    for (u32 i = 0; i < 2; ++i)
        renderers[i].destroy_line_list(renderer_lists[i]);
}

void RenderWorldDebugLines::allocate_resources(RenderResourceContext &context) {
    line_object.allocate_resources(context);
    for (RenderPrimitiveObject &r : renderers)
        r.allocate_resources(context);
}

void RenderWorldDebugLines::deallocate_resources(RenderResourceContext &context) {
    line_object.deallocate_resources(context);
    for (RenderPrimitiveObject &r : renderers)
        r.deallocate_resources(context);
}

void RenderWorldDebugLines::reload_shaders(ShaderManager *shaders) {
    line_object.lines.reload_shader(shaders);
    for (RenderPrimitiveObject &r : renderers)
        r.batch.reload_shader(shaders);
}

// lists[1] is left untouched, so render sends its lines again for the next view.
void RenderWorldDebugLines::begin_view() {
    lists[0]->reset();
    for (RenderLineList *l : renderer_lists)
        l->lines.clear();
}

void RenderWorldDebugLines::render(RenderContext &last, const RenderCamera &camera, RenderDevice *device) {
    for (LineObject *l : lists)
        line_object.update_lines(l->id, l->lines.size(), l->lines.data());
    line_object.render(last, camera, device);
    // An empty list is still handed over, with a count of 0, so its renderer is told that the
    // previous view's lines are gone.
    for (u32 i = 0; i < 2; ++i) {
        const RenderLineList &l = *renderer_lists[i];
        renderers[i].set_lines(l.id, l.lines.size(), l.lines.data());
        renderers[i].render(last, camera, device);
    }
}

} // namespace tarrowen
