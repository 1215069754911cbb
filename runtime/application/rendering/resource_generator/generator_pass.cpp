/*
 * Gives the modifiers their common steps: resolving names to targets and materials, binding
 * targets, and recording a draw whose constants are then patched. A draw starts in
 * record_pass_draw, which returns pointers into the recorded command; the object variables, the
 * shading environment and single values are written through them afterwards. Each of those writers
 * does nothing when the draw has no constants, so callers need not test for it. Names that fail to
 * resolve yield null or the NONE handle, and report_missing keeps their log messages from
 * repeating.
 */
#include "application/rendering/resource_generator/generator_pass.h"

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/renderer/resources/shader_object_bindings.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

u64 reported[128];
u32 reported_count;

} // namespace

void report_missing(u32 kind, u32 name, const char *text) {
    // The kind fills the upper half, so one name can be reported once under each kind: kind 3 with
    // name 0x10 gives 0x0000000300000010.
    const u64 key = (u64(kind) << 32) | name;
    for (u32 i = 0; i < reported_count; ++i)
        if (reported[i] == key) return;
    // Once 128 keys are stored, a further one is still logged but not remembered, so its message
    // repeats with every call.
    if (reported_count < 128) reported[reported_count++] = key;
    logging::log(LOG_ERROR, "Renderer", temp_printf("Render configuration: %s", text));
}

void reset_missing_reports() {
    // The entries need no clearing, because the scan stops at the count.
    reported_count = 0;
}

// Formats and converts all 64 names up front, so that a draw can use ready ids. The longest text,
// "input_texture15_base_size", has 25 characters and fits the buffer.
InputNames::InputNames() {
    char text[64];
    for (u32 i = 0; i < COUNT; ++i) {
        snprintf(text, sizeof text, "input_texture%u", i);
        texture[i] = IdString32(text).id();
        snprintf(text, sizeof text, "inv_input_texture%u_size", i);
        inverse_size[i] = IdString32(text).id();
        snprintf(text, sizeof text, "input_texture%u_size", i);
        size[i] = IdString32(text).id();
        snprintf(text, sizeof text, "input_texture%u_base_size", i);
        base_size[i] = IdString32(text).id();
    }
}

const InputNames &input_names() {
    static const InputNames names;
    return names;
}

bool is_render_target(const RenderResource &r) {
    return r.type == RenderResource::RENDER_TARGET || r.type == RenderResource::DEPENDENT_RENDER_TARGET ||
           r.type == RenderResource::BACK_BUFFER;
}

RenderTargetDescription *find_target(const GeneratorContext &context, u32 name) {
    // The type check has to come before the cast, since only these three types are treated as the
    // start of a RenderTargetDescription. The context must have its resource set and device here.
    RenderResource *r = context.resource_set->find(IdString32(name));
    if (!r || !is_render_target(*r)) return nullptr;
    return context.device->find_render_target(*reinterpret_cast<RenderTargetDescription *>(r), NO_SWAP_CHAIN);
}

u32 handle_of(const RenderTargetDescription *t) {
    return t ? t->resource.handle : render_resource_handle::NONE;
}

void bind_render_targets(RenderContext &rc, const GeneratorContext &context, const u32 *names, u32 count,
                         u32 mip_level) {
    for (u32 slot = 0; slot < 8; ++slot) {
        // Names are read only below count, so the list may be null when count is 0. With count 2,
        // slots 2 to 7 are still written, with NONE, and no target of an earlier pass stays bound
        // there.
        const u32 name = slot < count ? names[slot] : 0;
        const u32 handle = name ? handle_of(find_target(context, name)) : render_resource_handle::NONE;
        write_record(rc.stream, RENDER_COMMAND_SET_RENDER_TARGET,
                     SetRenderTargetRecord{slot, handle, {0, 0, mip_level}});
    }
}

void bind_depth_stencil(RenderContext &rc, const GeneratorContext &context, u32 name, u32 mip_level) {
    const u32 handle = name ? handle_of(find_target(context, name)) : render_resource_handle::NONE;
    write_record(rc.stream, RENDER_COMMAND_SET_DEPTH_STENCIL,
                 SetDepthStencilRecord{handle, {0, 0, mip_level}});
}

void set_context_viewport(RenderContext &rc, const GeneratorContext &context) {
    const float *v = context.viewport;
    rc.set_viewports({v[0], v[1], v[2], v[3], context.depth_range[0], context.depth_range[1]});
    rc.set_scissor({v[0], v[1], v[2], v[3]});
}

// The material table takes precedence over the registry. Registry values are plain numbers, read
// here as a pointer and by FullscreenPass::render as an instance count, so pass `registry` only
// for ids whose entry holds a material.
const RenderMaterial *find_material(const GeneratorContext &context, u32 id, bool registry) {
    if (context.materials)
        if (const RenderMaterial *m = context.materials->find(context.materials->table, id)) return m;
    if (!registry || !context.modifier_registry) return nullptr;
    const auto it = context.modifier_registry->find(id);
    return it != context.modifier_registry->end() ? reinterpret_cast<const RenderMaterial *>(it->value)
                                                  : nullptr;
}

// One variable can sit at several offsets of the constant data, and unused offset entries hold
// NONE. A missing name or a different class leaves the constants as they are. The caller must
// supply at least `bytes` bytes and no more than the variable holds.
void PassDraw::set(u32 name, u32 klass, const void *value, u32 bytes) const {
    if (!constants) return;
    const ShaderVariableLocation loc = shader_helper::find_variable(name, *block);
    if (loc.klass == ShaderVariableLocation::NOT_FOUND_CLASS || (klass != ANY_CLASS && loc.klass != klass))
        return;
    for (u32 offset : loc.offsets)
        if (offset != ShaderVariableLocation::NONE) memcpy(constants + offset, value, bytes);
}

void PassDraw::set_floats(u32 name, u32 klass, std::initializer_list<float> values) const {
    set(name, klass, values.begin(), u32(4 * values.size()));
}

void PassDraw::set_resource(u32 name, u32 handle) const {
    if (!constants) return;
    // Goes on after a match, so that all slots of the name receive the handle. The range test
    // relies on the kinds from RESOURCE to RESOURCE_5 being numbered without others in between.
    for (u32 i = 0; i < block->context_count; ++i) {
        const ShaderResourceContext &c = block->contexts[i];
        if (c.name == name && c.kind >= ShaderResourceContext::RESOURCE &&
            c.kind <= ShaderResourceContext::RESOURCE_5)
            memcpy(constants + c.offset, &handle, 4);
    }
}

PassDraw record_pass_draw(RenderContext &rc, const BatchDescription &batch, const ShaderInstance &instance,
                          u64 sort_key, u64 pass_flags) {
    PassDraw d = {nullptr, nullptr, nullptr, nullptr};
    const i32 index = rc.shader_context_index;
    // The sign is tested before the cast, as -1 would otherwise become a huge index. This and the
    // next early return leave all four pointers null.
    if (index < 0 || u32(index) >= instance.slots.size()) return d;
    const ShaderInstance::Slot &slot = instance.slots[u32(index)];
    if (!slot.shader) return d;
    const ShaderObject &shader = *slot.shader;
    const ShaderRecord record = {
        shader.resource, shader.description.pass_count, 0,
        static_cast<ShaderPassRecord *>(const_cast<void *>(shader.description.passes))};
    // Without a data block the size is 0 and the binding carries no constants at all, which keeps
    // the null data pointer from being used.
    const ShaderConstantLayout layout = {slot.block ? shader.description.data_size : 0};
    const ShaderConstantData constants = {&layout, slot.block ? slot.block->data : nullptr};
    const ShaderBinding binding = {&record, layout.constant_size ? &constants : nullptr};
    d.command = static_cast<u8 *>(rc.render(batch, binding, sort_key, pass_flags, 0.0f));
    if (!d.command) return d;
    d.shader = &shader;
    d.block = slot.block;
    // The offset counts from the start of the command, and 0 means that no constants were
    // recorded. Since constants is set only along with a block, the other functions may use shader
    // and block once they have seen it non-null.
    u32 constant_offset;
    memcpy(&constant_offset, d.command + DRAW_CONSTANT_OFFSET, 4);
    if (constant_offset && slot.block) d.constants = d.command + constant_offset;
    return d;
}

void apply_object_variables(const PassDraw &d, const GeneratorContext &context, const RenderCamera *c,
                            const Matrix4x4 *world) {
    if (!d.constants) return;
    // Static because the draw context holds only pointers to its matrices; it stands in for the
    // world pose and for the three camera matrices when the caller gives none.
    static const Matrix4x4 IDENTITY = camera::identity();
    const ShaderDrawContext draw = {context.device,
                                    d.shader->description.contexts.data(),
                                    d.shader->description.contexts.size(),
                                    d.constants,
                                    nullptr,
                                    0,
                                    context.resource_set,
                                    nullptr,
                                    {0.0f, 0.0f, 0.0f},
                                    {0.0f, 0.0f, 0.0f},
                                    world ? world : &IDENTITY,
                                    c ? &c->view : &IDENTITY,
                                    c ? &c->projection_matrix : &IDENTITY,
                                    c ? &c->view_projection : &IDENTITY,
                                    world ? world : &IDENTITY};
    shader_helper::apply_object_variables(d.shader->bindings, draw);
}

void apply_shader_data(const PassDraw &d, const ShaderData &data) {
    for (u32 i = 0; i < data.variables.size(); ++i) {
        const ShaderVariable &v = data.variables[i];
        // Arrays and variables without storage are left out. The names list runs parallel to the
        // variables, and set writes a value only where the pass declares the name with the same
        // class.
        if (v.klass >= SHADER_FIRST_ARRAY || v.offset == ShaderVariable::NO_OFFSET) continue;
        d.set(data.names[i], v.klass, data.value(i), shader_element_size(v.klass));
    }
    // Starts at 1, as the slot search in GenerateMips::render does. Only slots of kind RESOURCE
    // are taken from the environment, though set_resource accepts the whole range of kinds on the
    // pass's side.
    for (u32 i = 1; i < data.contexts.size(); ++i) {
        const ShaderResourceContext &c = data.contexts[i];
        if (c.kind != ShaderResourceContext::RESOURCE) continue;
        u32 handle;
        memcpy(&handle, data.buffer + c.offset, 4);
        d.set_resource(c.name, handle);
    }
}

} // namespace resource_generator

} // namespace tarrowen
