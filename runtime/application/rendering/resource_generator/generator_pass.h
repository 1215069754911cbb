#pragma once

#include "engine/renderer/device/batch_description.h"
#include "foundation/types.h"

#include <initializer_list>

namespace tarrowen {

class RenderCamera;
class RenderMaterial;
class ShaderData;
struct RenderContext;
struct RenderResource;
struct RenderTargetDescription;
struct ShaderDataBlock;
struct ShaderInstance;
struct ShaderObject;
struct Matrix4x4;

namespace resource_generator {

struct GeneratorContext;

// What the modifiers that bind targets and draw with a pass share.

// Kinds of name a modifier reports missing.
enum MissingName : u32 {
    MISSING_MESH = 0,
    MISSING_MATERIAL = 1,
    MISSING_RESOURCE = 2,
    MISSING_TARGET = 3,
    MISSING_SHADER_DATA = 4,
};
// Logs "Render configuration: <text>" once per kind and name, so that a broken configuration
// does not flood the log every frame.
void report_missing(u32 kind, u32 name, const char *text);
// Forgets what was reported (tests).
void reset_missing_reports();

bool is_render_target(const RenderResource &resource);
// The render target a name of the resource set stands for, or null.
RenderTargetDescription *find_target(const GeneratorContext &context, u32 name);
u32 handle_of(const RenderTargetDescription *target);

// Eight set-render-target commands: slot i gets the target of names[i] for i < count (a name of
// 0 or one that resolves to nothing binds -1), the other slots -1; all at the mip level.
void bind_render_targets(RenderContext &rc, const GeneratorContext &context, const u32 *names, u32 count,
                         u32 mip_level);
// One set-depth-stencil command with the target of the name (-1 when it resolves to nothing).
void bind_depth_stencil(RenderContext &rc, const GeneratorContext &context, u32 name, u32 mip_level);

// The viewport and scissor of the context's rectangle and depth range.
void set_context_viewport(RenderContext &rc, const GeneratorContext &context);

// The variable names of the sixteen inputs a pass takes, as ids.
struct InputNames {
    enum : u32 { COUNT = 16 };
    InputNames();
    u32 texture[COUNT], inverse_size[COUNT], size[COUNT], base_size[COUNT];
};
// Made once per process, on first use (thread-safely).
const InputNames &input_names();

// The material of the id in the context's material table, else, when `registry`, the one stored
// under the id in the modifier registry; null when neither holds it.
const RenderMaterial *find_material(const GeneratorContext &context, u32 id, bool registry);

// A draw recorded with a pass, and where its copy of the pass's constant data is written.
struct PassDraw {
    const ShaderObject *shader;
    const ShaderDataBlock *block;
    u8 *command;   // null when no pass of the instance draws in the context's slot
    u8 *constants; // null when the draw carries no constant data

    enum : u32 { ANY_CLASS = 0xFFFF };
    // Writes the value at every location of the named variable when the pass declares it with
    // that class (with any class for ANY_CLASS).
    void set(u32 name, u32 klass, const void *value, u32 bytes) const;
    void set_floats(u32 name, u32 klass, std::initializer_list<float> values) const;
    // Writes a handle into the pass's resource slots of the name.
    void set_resource(u32 name, u32 handle) const;
};

// Records the batch with the instance's shader of the render context's shader slot.
PassDraw record_pass_draw(RenderContext &rc, const BatchDescription &batch, const ShaderInstance &instance,
                          u64 sort_key, u64 pass_flags);
// The per-object variables of the world pose (the identity without one) seen by the camera
// (identity matrices without one).
void apply_object_variables(const PassDraw &draw, const GeneratorContext &context, const RenderCamera *camera,
                            const Matrix4x4 *world = nullptr);
// The shading environment's single values and resource slots that the pass declares too.
void apply_shader_data(const PassDraw &draw, const ShaderData &data);

} // namespace resource_generator

} // namespace tarrowen
