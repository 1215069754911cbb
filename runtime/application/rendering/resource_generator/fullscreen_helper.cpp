/*
 * Records a pass that covers a render target with a single triangle or a quad, drawn with a
 * material or a plain shader. setup builds the vertices, their two render resources and the batch;
 * render returns early without that batch; release gives them back. Along with the draw, render
 * binds the targets, the inputs with their sizes and the variables mapped from the shading
 * environment. The caller's counter orders the recorded steps, and State remembers the last source
 * viewport so that the vertices are uploaded again only after a change.
 */
#include "application/rendering/resource_generator/fullscreen_helper.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace fullscreen_helper {

using resource_generator::find_target;
using resource_generator::is_render_target;
using resource_generator::PassDraw;

namespace {

const char *const SOURCE = "runtime/application/rendering/resource_generator/fullscreen_helper";
const char *const CHANNEL = "Renderer";

enum : u32 {
    SEMANTIC_POSITION = 0,
    SEMANTIC_TEXCOORD = 4,
    FORMAT_FLOAT2 = 1,
    FORMAT_FLOAT3 = 2,
    MIP_MINUS_ONE_VARIABLE = 0x6f31d069,   // float: the mip level being rendered, minus one
    SOURCE_VIEWPORT_VARIABLE = 0x9900ce16, // float4: where the inputs are sampled
};

// Three position floats, then two texture coordinates: the coordinates begin at byte 12, where
// put_uv writes, and the order must agree with the vertex declaration in setup.
void put_vertex(u8 *at, float x, float y, float u, float v) {
    const float vertex[5] = {x, y, 0.0f, u, v};
    memcpy(at, vertex, sizeof vertex);
}

void put_uv(State &s, u32 vertex, float u, float v) {
    const float uv[2] = {u, v};
    memcpy(s.vertex_data.data() + vertex * VERTEX_SIZE + 12, uv, sizeof uv);
}

// Fits the texture coordinates to the viewport in whole texels of a W x H target.
void refit_coordinates(State &s, const float *viewport, u32 width, u32 height) {
    // Origin and size are floored apart. A viewport from 0.5 with width 0.5 on 101 texels gives
    // left 50, width 50 and right 100, so u runs from 50/101 to 100/101.
    const float w = float(width), h = float(height);
    const float left = std::floor(w * viewport[0]), top = std::floor(h * viewport[1]);
    const float right = left + std::floor(w * viewport[2]), bottom = top + std::floor(h * viewport[3]);
    if (s.batch->vertex_count == 6) {
        const float corners[6][2] = {{right, bottom}, {right, top},   {left, top},
                                     {left, top},     {left, bottom}, {right, bottom}};
        for (u32 i = 0; i < 6; ++i)
            put_uv(s, i, corners[i][0] / w, corners[i][1] / h);
    } else {
        // The triangle reaches one extra viewport size past the bottom and the right, so its
        // visible part interpolates over just the viewport. A full viewport gives 2 at the far
        // corners, the values setup starts with.
        put_uv(s, 0, left / w, (bottom + (bottom - top)) / h);
        put_uv(s, 1, (right + (right - left)) / w, top / h);
        put_uv(s, 2, left / w, top / h);
    }
}

} // namespace

State::State(Allocator &a) : batch(nullptr), vertex_data(a) {
    memset(&vertex_buffer, 0, sizeof vertex_buffer);
    memset(&vertex_declaration, 0, sizeof vertex_declaration);
    vertex_buffer.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    vertex_declaration.resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    memset(last_source_viewport, 0, sizeof last_source_viewport);
}

void setup(State &s, Allocator &a, RenderResourceContext *context, bool quad, const Rectangle *rectangle) {
    // Zeros differ from a viewport with a real size, so the first render that follows the source
    // viewport through the vertices refits the coordinates.
    memset(s.last_source_viewport, 0, sizeof s.last_source_viewport);
    const u32 count = quad ? 6 : 3;
    s.vertex_data.resize(count * VERTEX_SIZE);
    u8 *v = s.vertex_data.data();
    if (quad) {
        float l = -1.0f, r = 1.0f, b = -1.0f, t = 1.0f;
        if (rectangle) {
            // The rectangle is in 0 to 1 with y downwards, clip space in -1 to 1 with y upwards.
            // With x 0.25, y 0.25, width 0.5 and height 0.25 the edges become l -0.5, r 0.5, b 0
            // and t 0.5.
            l = 2.0f * rectangle->x - 1.0f;
            r = l + 2.0f * rectangle->width;
            b = 2.0f * (1.0f - rectangle->y - rectangle->height) - 1.0f;
            t = b + 2.0f * rectangle->height;
        }
        put_vertex(v + 0 * VERTEX_SIZE, r, b, 1.0f, 1.0f);
        put_vertex(v + 1 * VERTEX_SIZE, r, t, 1.0f, 0.0f);
        put_vertex(v + 2 * VERTEX_SIZE, l, t, 0.0f, 0.0f);
        put_vertex(v + 3 * VERTEX_SIZE, l, t, 0.0f, 0.0f);
        put_vertex(v + 4 * VERTEX_SIZE, l, b, 0.0f, 1.0f);
        put_vertex(v + 5 * VERTEX_SIZE, r, b, 1.0f, 1.0f);
    } else {
        // One oversized triangle covers the -1 to 1 square; the parts outside are clipped, and
        // inside the square the coordinates run from 0 to 1. A given rectangle is not used on this
        // path.
        put_vertex(v + 0 * VERTEX_SIZE, -1.0f, -3.0f, 0.0f, 2.0f);
        put_vertex(v + 1 * VERTEX_SIZE, 3.0f, 1.0f, 2.0f, 0.0f);
        put_vertex(v + 2 * VERTEX_SIZE, -1.0f, 1.0f, 0.0f, 0.0f);
    }

    VertexBufferDescription &vb = s.vertex_buffer;
    memset(&vb, 0, sizeof vb);
    vb.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    vb.update_mode = BUFFER_UPDATE_DYNAMIC; // the coordinates follow the source viewport
    vb.vertex_count = count;
    vb.stride = VERTEX_SIZE;
    vb.data_source_kind = BUFFER_SOURCE_CONTAINER;
    // The description points at the container inside the state, so the state must stay at its
    // address while the description is in use.
    vb.data_source = &s.vertex_data;

    VertexDescription &vd = s.vertex_declaration;
    memset(&vd, 0, sizeof vd);
    vd.resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    vd.elements[0] = {SEMANTIC_POSITION, FORMAT_FLOAT3, 0, 0, 0, {}};
    vd.elements[1] = {SEMANTIC_TEXCOORD, FORMAT_FLOAT2, 0, 0, 0, {}};
    vd.element_count = 2;
    // Has to come before the batch is filled, because the batch copies the resources with their
    // handles. Without a context the handles stay NONE.
    if (context) {
        context->alloc(&vb.resource);
        context->alloc(&vd.resource);
    }

    s.batch = new (a.allocate(sizeof(BatchDescription), 8).pointer) BatchDescription;
    memset(s.batch, 0, sizeof *s.batch);
    s.batch->resources[0] = vb.resource;
    s.batch->resources[1] = vd.resource;
    s.batch->resource_count = 2;
    s.batch->primitive_count = quad ? 2 : 1;
    s.batch->vertex_count = count;
    s.batch->instance_count = 1;
}

void release(State &s, Allocator &a, RenderResourceContext *context) {
    if (context) {
        if (s.vertex_buffer.resource.handle != render_resource_handle::NONE)
            context->dealloc(&s.vertex_buffer.resource);
        if (s.vertex_declaration.resource.handle != render_resource_handle::NONE)
            context->dealloc(&s.vertex_declaration.resource);
    }
    // The batch came from the allocator given to setup, so the same one has to be passed here.
    if (s.batch) a.deallocate(s.batch);
    s.batch = nullptr;
    s.vertex_data.set_capacity(0);
}

void render(State &s, const PassParameters &p, RenderContext &rc, u64 base_key, u32 *counter, u32 shift,
            resource_generator::GeneratorContext &context) {
    const u32 mip = p.mip_level;
    const u32 output_count = p.output_count < MAX_OUTPUTS ? p.output_count : MAX_OUTPUTS;
    // The first output gives the size and the mip count; when there is none or it is not found,
    // the depth-stencil target does.
    const RenderTargetDescription *reference = output_count ? find_target(context, p.outputs[0]) : nullptr;
    const RenderTargetDescription *depth_stencil =
        p.depth_stencil ? find_target(context, p.depth_stencil) : nullptr;
    if (!reference) reference = depth_stencil;
    if (!reference || !s.batch || mip >= reference->mip_levels) return;

    // The counter sits above the base key: 3 with a shift of 8 and a base of 5 gives 773. It is
    // raised before each further step, so on return it holds the last step used and not the next
    // free one.
    rc.begin_commands((u64(*counter) << shift) | base_key);
    resource_generator::bind_render_targets(rc, context, p.outputs, output_count, mip);
    resource_generator::bind_depth_stencil(rc, context, p.depth_stencil, mip);
    if (p.clear_flags) write_record(rc.stream, RENDER_COMMAND_CLEAR, ClearRecord{p.clear_flags});
    if (p.respect_destination_viewport) {
        resource_generator::set_context_viewport(rc, context);
    } else {
        rc.set_viewports({0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
        rc.set_scissor({0.0f, 0.0f, 1.0f, 1.0f});
    }
    rc.end_commands();

    // A material wins over the shader. With neither, the pass still binds its targets, and clears
    // them when asked.
    const ShaderInstance *instance = p.material ? &p.material->instance : p.shader;
    if (instance) {
        ++*counter;
        const PassDraw d =
            resource_generator::record_pass_draw(rc, *s.batch, *instance, (u64(*counter) << shift) | base_key,
                                                 p.material ? p.material->pass_flags : 0);
        u8 *draw = d.command;
        if (draw) {
            memcpy(draw + DRAW_INSTANCE_COUNT, &p.instance_count, 4);
            static const u32 WORLD = IdString32("world").id();
            d.set_floats(WORLD, SHADER_MATRIX4X4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
            if (context.shader_data) resource_generator::apply_shader_data(d, *context.shader_data);

            const resource_generator::InputNames &names = resource_generator::input_names();
            const u32 input_count = p.input_count < MAX_INPUTS ? p.input_count : MAX_INPUTS;
            for (u32 i = 0; i < input_count; ++i) {
                const RenderResource *r = context.resource_set->find(IdString32(p.inputs[i]));
                if (!r) {
                    logging::log(
                        LOG_ERROR, CHANNEL,
                        temp_printf("Render configuration: input %s of a fullscreen pass is not in the "
                                    "resource set; left unbound",
                                    IdString32(p.inputs[i]).to_string()));
                    continue;
                }
                // For a render target the resource set holds a description, and the device is
                // asked for the target behind it. If it has none, the texture is explicitly bound
                // to NONE.
                if (is_render_target(*r))
                    r = reinterpret_cast<const RenderResource *>(context.device->find_render_target(
                        *reinterpret_cast<const RenderTargetDescription *>(r), NO_SWAP_CHAIN));
                if (!r) {
                    d.set_resource(names.texture[i], render_resource_handle::NONE);
                    continue;
                }
                d.set_resource(names.texture[i], r->handle);
                u32 w = 0, h = 0;
                if (r->type <= RenderResource::BACK_BUFFER) { // textures and targets share the size fields
                    w = reinterpret_cast<const RenderTargetDescription *>(r)->width;
                    h = reinterpret_cast<const RenderTargetDescription *>(r)->height;
                }
                // Sizes at the mip being rendered: a 1920 x 1080 input at mip 2 gives 480 x 270,
                // while the base size stays 1920 x 1080.
                const float mw = float(w >> mip), mh = float(h >> mip);
                d.set_floats(names.inverse_size[i], SHADER_VECTOR2, {1.0f / mw, 1.0f / mh});
                d.set_floats(names.size[i], SHADER_VECTOR2, {mw, mh});
                d.set_floats(names.base_size[i], SHADER_VECTOR2, {float(w), float(h)});
            }

            const u32 w = reference->width, h = reference->height;
            static const u32 BASE_SIZE = IdString32("output_target_base_size").id();
            static const u32 SIZE = IdString32("output_target_size").id();
            static const u32 MIP_LEVEL = IdString32("output_mip_level").id();
            d.set_floats(BASE_SIZE, SHADER_VECTOR2, {float(w), float(h)});
            d.set_floats(SIZE, SHADER_VECTOR2, {float(w >> mip), float(h >> mip)});
            d.set_floats(MIP_MINUS_ONE_VARIABLE, SHADER_SCALAR, {float(u32(mip - 1))});
            d.set_floats(MIP_LEVEL, SHADER_SCALAR, {float(mip)});

            if (p.variable_map) {
                if (!context.shader_data) {
                    logging::log(
                        LOG_ERROR, CHANNEL,
                        "Render configuration: a fullscreen pass maps shading-environment variables in a "
                        "run without a shading environment; not mapped");
                } else {
                    const ShaderData &data = *context.shader_data;
                    for (const VariablePair &pair : *p.variable_map) {
                        // The class declared by the pass shader decides which part of the shader
                        // data is searched, so an environment variable of another class is not
                        // found and the pair is skipped.
                        const ShaderVariableLocation loc =
                            shader_helper::find_variable(pair.pass_variable, *d.block);
                        if (loc.klass == ShaderVariableLocation::NOT_FOUND_CLASS) continue;
                        if (loc.klass > SHADER_VECTOR4)
                            error_handler::error(CRASH_KIND_FATAL, SOURCE, __LINE__,
                                                 "tarrowen::fullscreen_helper::render",
                                                 "Type %u is not yet supported", u32(loc.klass));
                        const ShaderClassRange range = data.classes[loc.klass];
                        const i32 at = data.find(pair.environment_variable, range.first, range.count);
                        if (at < 0) continue;
                        // Classes up to SHADER_VECTOR4 hold one float more than their number, so
                        // class 0 copies 4 bytes and class 3 copies 16.
                        d.set(pair.pass_variable, loc.klass, data.value(u32(at)), 4 * (loc.klass + 1));
                    }
                }
            }

            // The source viewport reaches the shader in one of two ways. A shader that declares
            // the float4 variable gets it as a constant, or the full range when the pass ignores
            // the viewport; for others the vertex coordinates are rewritten.
            const ShaderVariableLocation source =
                shader_helper::find_variable(SOURCE_VIEWPORT_VARIABLE, *d.block);
            if (source.klass == SHADER_VECTOR4) {
                const float *v = context.viewport;
                if (p.respect_source_viewport)
                    d.set_floats(SOURCE_VIEWPORT_VARIABLE, SHADER_VECTOR4, {v[0], v[1], v[2], v[3]});
                else
                    d.set_floats(SOURCE_VIEWPORT_VARIABLE, SHADER_VECTOR4, {0.0f, 0.0f, 1.0f, 1.0f});
            } else if (p.respect_source_viewport) {
                const float current[6] = {context.viewport[0],    context.viewport[1],
                                          context.viewport[2],    context.viewport[3],
                                          context.depth_range[0], context.depth_range[1]};
                if (memcmp(current, s.last_source_viewport, sizeof current) != 0) {
                    memcpy(s.last_source_viewport, current, sizeof current);
                    refit_coordinates(s, context.viewport, w, h);
                    rc.update(&s.vertex_buffer);
                }
            }
        }
    }

    // The full viewport set above would otherwise stay in force for whatever is recorded next. The
    // restore has a key after the draw and runs even when no draw was recorded.
    if (!p.respect_destination_viewport) {
        ++*counter;
        rc.begin_commands((u64(*counter) << shift) | base_key);
        resource_generator::set_context_viewport(rc, context);
        rc.end_commands();
    }
}

} // namespace fullscreen_helper

} // namespace tarrowen
