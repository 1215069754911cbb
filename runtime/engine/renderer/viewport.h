#pragma once

#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/utility/dynamic_data_store.h"

namespace tarrowen {

class StateReflectionStream;

// A named way to render a view, read from the render configuration's "viewports": the layer
// configuration, the output and the template's own render resources.
struct ViewportTemplate {
    explicit ViewportTemplate(Allocator &a);
    ~ViewportTemplate() { resources.unload(); }
    ViewportTemplate(const ViewportTemplate &) = delete;
    ViewportTemplate &operator=(const ViewportTemplate &) = delete;

    // Reads one member value of "viewports"; "depends_on" may name targets of the global set.
    static void load(ViewportTemplate &t, ConstConfigItem node, const RenderResourceSet *global_set);

    Allocator *allocator;
    float rect[4]; // x, y, width, height as fractions of the output
    IdString32 layer_config;
    IdString32 output_rt;
    IdString32 output_dst;
    RenderResourceSet resources;
};

// A world's viewport: where and how a camera's view is rendered. Changes reach its render-side
// twin as state-reflection records.
class Viewport {
public:
    enum : u32 { TYPE_TAG = 0x8D6F3510, NO_HANDLE = 0xFFFFFFFF, SET_RECT = 0 };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    Viewport(const ViewportTemplate &t, Allocator &a);
    Viewport(const Viewport &) = delete;
    Viewport &operator=(const Viewport &) = delete;

    // Stores the rectangle and reflects it into update stream 0.
    void set_rect(float x, float y, float width, float height);

    u32 type_tag;
    u32 render_handle;
    StateReflectionStream *const *state_writer; // the proxy's current stream, set at registration
    Allocator *allocator;
    float rect[4];
    IdString32 layer_config;
    IdString32 output_rt;
    IdString32 output_dst;
    const ViewportTemplate *viewport_template;
    DynamicData script_data;
    // The name the template was found by; the view looks the loaded template up again by it.
    IdString32 template_name;
};

// The render-side viewport: the rectangle and names, and its own copy of the template's resources.
class RenderViewport : public RenderObject {
public:
    RenderViewport(const Viewport &viewport, Allocator &a);
    ~RenderViewport() override;

    // Takes the viewport's rectangle and its template's names and resources again (after a template
    // reload).
    void refresh(const Viewport &viewport, RenderResourceContext *context);
    void allocate_resources(RenderResourceContext &context) override;
    void deallocate_resources(RenderResourceContext &context) override;

    float rect[4];
    IdString32 layer_config;
    IdString32 output_rt;
    IdString32 output_dst;
    RenderResourceSet resources;
    IdString32 template_name;
};

} // namespace tarrowen
