#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

struct ResourceStreamingManager;

class LayerManager;
class RenderCamera;
class RenderDevice;
class RenderResourceSet;
class RenderShadingEnvironment;
class ShaderData;
struct ShaderViewRecord;
struct ViewportTemplate;
struct render_settings;

namespace resource_generator {
struct GeneratorTable;
}

// What the render interface's world-render command hands the render world for one view.
struct ViewRequest {
    enum : u32 { NONE = 0xFFFFFFFF };

    RenderDevice *device;
    u32 camera;                          // a camera twin's id, or NONE
    const RenderCamera *explicit_camera; // used when camera is NONE; null: the default camera
    u32 shadow_cull_camera;              // NONE: the camera itself
    u32 viewport;
    u32 shading_environment;       // NONE: none
    const ShaderData *shader_data; // world-wide values of the request, over the environment's; may be null
    const RenderResourceSet *global_resources;
    // The loaded render configuration's templates by name, its layer configurations and generators.
    ViewportTemplate *(*find_template)(const void *user, IdString32 name);
    const void *templates_user;
    const LayerManager *layer_manager;
    const resource_generator::GeneratorTable *generators;
    const render_settings *settings;
    u32 default_context; // the index of "default" among the shader pass contexts, NONE when absent
    u32 swap_chain;      // whose targets the output names
    float aspect;        // -1: the output target's width / height
    u32 back_buffer_width, back_buffer_height; // of that swap chain
    ResourceStreamingManager *streaming;       // asked for the drawn textures; may be null
};

namespace world_view {

// Objects that cover less than this many pixels of the output across or down are not drawn.
constexpr float MIN_PIXELS = 4.0f;

// The record the shared constant buffers take their per-view values from.
ShaderViewRecord view_record(const RenderCamera &camera, const float back_buffer[2], const float output[2],
                             double time, float delta_time, u32 frame_number, const float viewport[4]);

// The view's aspect: the request's, or the target's width over height (1 for a height of 0 or no
// target).
float output_aspect(float requested, u32 width, u32 height);

// Reports a missing output target or viewport template once per name for the process: a view that
// misses one misses it every frame.
bool first_report(u32 kind, u32 name);
void reset_reports();

// The view's shader data: the environment's (null without one), or, when the request brings data of
// its own, both merged into the world's store, the request's values over the environment's.
ShaderData *view_shader_data(ShaderData &world, RenderShadingEnvironment *environment,
                             const ShaderData *request);

} // namespace world_view

} // namespace tarrowen
