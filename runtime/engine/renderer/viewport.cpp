/*
 * Carries a view's settings from the configuration to the render side. A loaded template seeds a
 * viewport, which keeps a pointer to it, and the render-side object copies its names and resources
 * from the two. After that a rectangle change travels as a stream record, while a reloaded
 * template reaches the render side through refresh.
 */
#include "engine/renderer/viewport.h"

#include "engine/renderer/state_reflection_stream.h"

#include <cstring>

namespace tarrowen {

u32 Viewport::class_id = 0;

ViewportTemplate::ViewportTemplate(Allocator &a)
    : allocator(&a), rect{0, 0, 1, 1}, layer_config(), output_rt(), output_dst(), resources(a) {}

// The rectangle isn't read from the node, so a template keeps the {0, 0, 1, 1} of its constructor.
void ViewportTemplate::load(ViewportTemplate &t, ConstConfigItem node, const RenderResourceSet *global_set) {
    t.resources.load_resources(node["resources"], nullptr, nullptr, global_set);
    t.layer_config = IdString32(node["layer_config"].c_str());
    t.output_rt = IdString32(node["output_rt"].c_str());
    t.output_dst = IdString32(node["output_dst"].c_str());
}

// The names are copied but the template itself is only pointed to, so it has to outlive the
// viewport and stay at its address.
Viewport::Viewport(const ViewportTemplate &t, Allocator &a)
    : render_handle(NO_HANDLE), state_writer(nullptr), allocator(&a), layer_config(t.layer_config),
      output_rt(t.output_rt), output_dst(t.output_dst), viewport_template(&t), script_data(a) {
    memcpy(rect, t.rect, sizeof(rect));
    type_tag = TYPE_TAG;
}

void Viewport::set_rect(float x, float y, float width, float height) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
    // Without a writer or a current stream the rectangle is only stored; a twin built later copies
    // it from here.
    if (!state_writer || !*state_writer) return;
    // The record is 24 bytes: the two ids in the order of StateRecordHead, then four floats.
    struct {
        u32 class_id, object;
        float rect[4];
    } payload = {class_id, render_handle, {x, y, width, height}};
    memcpy((*state_writer)->update_stream(0).write(SET_RECT, sizeof(payload), 4), &payload, sizeof(payload));
}

RenderViewport::RenderViewport(const Viewport &viewport, Allocator &a)
    : RenderObject(Viewport::class_id), layer_config(viewport.layer_config), output_rt(viewport.output_rt),
      output_dst(viewport.output_dst), resources(a), template_name(viewport.template_name) {
    memcpy(rect, viewport.rect, sizeof(rect));
    resources.copy(viewport.viewport_template->resources);
}

RenderViewport::~RenderViewport() {
    resources.unload();
    resources.entries.set_capacity(0);
}

void RenderViewport::refresh(const Viewport &viewport, RenderResourceContext *context) {
    // The old set gives back its allocations before unload and copy replace it. With a null
    // context the set is replaced but nothing is allocated or given back.
    if (context) deallocate_resources(*context);
    memcpy(rect, viewport.rect, sizeof(rect));
    const ViewportTemplate &t = *viewport.viewport_template;
    layer_config = t.layer_config;
    output_rt = t.output_rt;
    output_dst = t.output_dst;
    resources.unload();
    resources.copy(t.resources);
    if (context) allocate_resources(*context);
}

void RenderViewport::allocate_resources(RenderResourceContext &context) {
    resources.allocate_resources(context);
}

void RenderViewport::deallocate_resources(RenderResourceContext &context) {
    resources.deallocate_resources(context);
}

} // namespace tarrowen
