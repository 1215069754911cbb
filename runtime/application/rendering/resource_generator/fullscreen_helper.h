#pragma once

#include "engine/renderer/device/batch_description.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderMaterial;
class RenderResourceContext;
struct RenderContext;
struct ShaderInstance;

namespace resource_generator {
struct GeneratorContext;
}

// Draws a screen-covering triangle, or a quad over a part of the target, into named targets with a
// material or shader whose inputs are named resources. Fullscreen passes and the shadow cache's
// clears share it.
namespace fullscreen_helper {

enum : u32 { VERTEX_SIZE = 20, MAX_INPUTS = 16, MAX_OUTPUTS = 8 };

// The geometry and its GPU resources, one per user.
struct State {
    explicit State(Allocator &a);
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    BatchDescription *batch;
    VertexBufferDescription vertex_buffer;
    VertexDescription vertex_declaration;
    Array<u8> vertex_data;         // position (x, y, z) and texture coordinate (u, v) per vertex
    float last_source_viewport[6]; // the rectangle and depth range the coordinates were fitted to
};

// {pass variable, shading-environment variable}, as name ids.
struct VariablePair {
    u32 pass_variable;
    u32 environment_variable;
};

struct Rectangle {
    float x, y, width, height;
};

// What one pass hands to render.
struct PassParameters {
    const RenderMaterial *material;
    const ShaderInstance *shader;
    const u32 *inputs;
    u32 input_count;
    const u32 *outputs;
    u32 output_count;
    u32 depth_stencil;
    u32 clear_flags;
    u32 mip_level;
    u8 respect_destination_viewport;
    u8 respect_source_viewport;
    u32 instance_count;
    const Array<VariablePair> *variable_map; // may be null
};

// Fills the vertex data (a quad over `rectangle` when given, else the whole target) and creates
// the vertex buffer and declaration in the context (none without one).
void setup(State &state, Allocator &a, RenderResourceContext *context, bool quad, const Rectangle *rectangle);
// Records the pass under keys (*order_counter << shift) | base_key, taking further numbers from
// the counter for the draw and the viewport restore.
void render(State &state, const PassParameters &parameters, RenderContext &render_context, u64 base_key,
            u32 *order_counter, u32 shift, resource_generator::GeneratorContext &context);
// Releases the GPU resources and frees the batch and the vertex data.
void release(State &state, Allocator &a, RenderResourceContext *context);

} // namespace fullscreen_helper

} // namespace tarrowen
