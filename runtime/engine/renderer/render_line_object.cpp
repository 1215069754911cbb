/*
 * Keeps the render-side copy of dispatched lines and draws it. A record goes through apply or
 * apply_record to update_lines and PrimitiveBatch::replace, which expands the primitives into
 * 16-byte vertices and keeps the batch counts in step. At draw time PrimitiveBatch::render picks
 * the matrices, updates the vertex buffer and calls render_world_space, which issues the draw and
 * fills in its shader variables. allocate_resources empties the batch, so lists have to arrive
 * after it.
 */
#include "engine/renderer/render_line_object.h"

#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/render_camera.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <string.h>

namespace tarrowen {

namespace {

enum : u32 { SEMANTIC_POSITION = 0, SEMANTIC_COLOR = 5, FORMAT_FLOAT3 = 2, FORMAT_COLOR = 4 };

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

} // namespace

PrimitiveBatch::PrimitiveBatch(Allocator &a, IdString32 shader_, u8 screen_space_, float sort_depth_,
                               ShaderManager *shaders, u32 primitive_type, u32 per_primitive)
    : allocator(&a), instance(a), batch{}, vertex_buffer{}, vertex_description{}, shader(shader_),
      vertices(a), vertices_per_primitive(per_primitive), sort_depth(sort_depth_),
      screen_space(screen_space_) {
    if (shaders) shaders->find(shader.id(), instance, nullptr);
    vertex_buffer.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    vertex_buffer.update_mode = BUFFER_UPDATE_DYNAMIC;
    vertex_buffer.stride = PrimitiveVertices::VERTEX_SIZE;
    vertex_buffer.data_source_kind = BUFFER_SOURCE_CONTAINER;
    // This is the address of the batch's own array, so the batch must stay where it was
    // constructed.
    vertex_buffer.data_source = &vertices.vertices;
    vertex_description.resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    // Three floats and a 4-byte colour fill the 16 bytes of VERTEX_SIZE; line_vertices writes the
    // same layout, so the two must change together.
    vertex_description.elements[0] = {SEMANTIC_POSITION, FORMAT_FLOAT3, 0, 0, 0, {}};
    vertex_description.elements[1] = {SEMANTIC_COLOR, FORMAT_COLOR, 0, 0, 0, {}};
    vertex_description.element_count = 2;
    batch.primitive_type = primitive_type;
    batch.instance_count = 1;
}

PrimitiveBatch::~PrimitiveBatch() {
    ShaderInstance::release(instance);
}

void PrimitiveBatch::reload_shader(ShaderManager *shaders) {
    // The instance is instantiated again in place, keeping its values.
    if (shaders) shaders->find(shader.id(), instance, nullptr);
}

void PrimitiveBatch::allocate_resources(RenderResourceContext &context) {
    context.alloc(&vertex_buffer.resource);
    context.alloc(&vertex_description.resource);
    // The type comes from the constructor alone and would be lost when the batch is cleared.
    const u32 type = batch.primitive_type;
    batch = {};
    batch.primitive_type = type;
    batch.instance_count = 1;
    batch.resources[0] = vertex_buffer.resource;
    batch.resources[1] = vertex_description.resource;
    batch.resource_count = 2;
    // The ranges, the vertices and both counts start again from zero together, because replace
    // updates the primitive count by differences.
    vertices.vertices.clear();
    vertices.ranges.clear();
    vertex_buffer.vertex_count = 0;
}

void PrimitiveBatch::deallocate_resources(RenderResourceContext &context) {
    context.dealloc(&vertex_buffer.resource);
    context.dealloc(&vertex_description.resource);
}

// Primitive i is read at i * stride and written at i * per * 16. For lines that means 28 bytes in
// and two vertices, 32 bytes, out.
void PrimitiveBatch::replace(u32 id, u32 count, const u8 *primitives, u32 stride, WriteVertices vertex) {
    const u32 per = vertices_per_primitive;
    const u32 old = vertices.replace(id, count * per, [&](u8 *out) {
        for (u32 i = 0; i < count; ++i)
            vertex(out + u64(i) * per * PrimitiveVertices::VERTEX_SIZE, primitives + u64(i) * stride);
    });
    if (old == count * per) return;
    batch.vertex_count = vertex_buffer.vertex_count = vertices.vertex_count();
    // Only the changed list counts: with 10 lines in the batch, a list going from 4 lines (8 old
    // vertices) to 6 gives 10 - 8 / 2 + 6 = 12.
    batch.primitive_count = batch.primitive_count - old / per + count;
}

const u8 *PrimitiveBatch::record_primitives(const void *payload, u32 size, u32 stride, u32 (&head)[5]) {
    // Cleared first so that a record too short for a head is logged with zeros instead of unset
    // values.
    memset(head, 0, sizeof head);
    if (size >= sizeof head) memcpy(head, payload, sizeof head);
    // Computed in 64 bits so that a large count cannot wrap round and seem to fit. Three lines of
    // 28 bytes at offset 20 end at 104, and a record longer than its end is accepted.
    const u64 end = u64(head[4]) + u64(head[3]) * stride;
    if (size < sizeof head || head[4] < sizeof head || end > size) {
        logging::log(
            LOG_ERROR, "LineObject",
            temp_printf("A record of %u primitives at %u does not fit its %u bytes", head[3], head[4], size));
        return nullptr;
    }
    return static_cast<const u8 *>(payload) + head[4];
}

// A line holds its start at byte 0, its end at 12 and its colour at 24. The colour is written
// twice because each vertex carries its own.
void PrimitiveBatch::line_vertices(u8 *out, const u8 *line) {
    memcpy(out, line, 12);
    memcpy(out + 12, line + 24, 4);
    memcpy(out + 16, line + 12, 12);
    memcpy(out + 28, line + 24, 4);
}

// For w = 200 and h = 100, x = 50 becomes 0.5 - 0.5 = 0 in the view and -0.5 in clip space, a
// quarter of the way across. Height on the screen comes from z, and y has no effect.
void PrimitiveBatch::screen_matrices(float w, float h, Matrix4x4 &view, Matrix4x4 &projection) {
    // The view scales x and z by 1/H and centres x; the projection then spreads that over clip
    // space: clip x = 2x / W - 1, clip y = 2z / H - 1, depth 0.
    view = IDENTITY;
    view.m[0][0] = 1.0f / h;
    view.m[2][2] = 1.0f / h;
    view.m[3][0] = -(w - h) / (2.0f * h);
    projection = {};
    projection.m[0][0] = 2.0f * h / w;
    projection.m[2][1] = 2.0f;
    projection.m[3][0] = -h / w;
    projection.m[3][1] = -1.0f;
    projection.m[3][3] = 1.0f;
}

void PrimitiveBatch::render(RenderContext &context, const RenderCamera &camera, RenderDevice *device) {
    if (batch.primitive_count == 0) return;
    const u32 slot_index = context.recorder_value;
    // render_world_space makes the same check; made here as well, it avoids updating the vertex
    // buffer for a draw that would not happen.
    if (slot_index >= instance.slots.size() || !instance.slots[slot_index].shader) return;

    Matrix4x4 view = camera.view, projection = camera.projection_matrix;
    if (screen_space) {
        const RenderTargetDescription *target =
            device && device->back_buffer ? device->find_render_target(*device->back_buffer, NO_SWAP_CHAIN)
                                          : nullptr;
        // Without a target the size counts as 1 x 1, so coordinates from 0 to 1 span the screen.
        screen_matrices(target ? float(target->width) : 1.0f, target ? float(target->height) : 1.0f, view,
                        projection);
    }
    context.update(&vertex_buffer);
    render_world_space(context, batch, instance, view, projection, device, sort_depth, 0);
}

// Returns the constants inside the draw command, so that a caller can write further values there.
// Null does not always mean that nothing was drawn: it is also the result when the command was
// made but has no constants.
u8 *render_world_space(RenderContext &context, const BatchDescription &batch, const ShaderInstance &instance,
                       const Matrix4x4 &view, const Matrix4x4 &projection, RenderDevice *device, float depth,
                       u64 sort_key, const Matrix4x4 *world, const ShaderMaterialBinding *textures,
                       u32 texture_count, const ShaderData *store) {
    const u32 slot_index = context.recorder_value;
    if (slot_index >= instance.slots.size() || !instance.slots[slot_index].shader) return nullptr;
    const ShaderInstance::Slot &slot = instance.slots[slot_index];
    const ShaderObject &shader = *slot.shader;
    const Matrix4x4 view_projection = math::multiply(view, projection);
    ShaderRecord record = {shader.resource, shader.description.pass_count, 0,
                           static_cast<ShaderPassRecord *>(const_cast<void *>(shader.description.passes))};
    // An instance without a data block gets size 0, and the binding below then carries no
    // constants.
    const ShaderConstantLayout layout = {slot.block ? shader.description.data_size : 0};
    const ShaderConstantData constants = {&layout, slot.block ? slot.block->data : nullptr};
    const ShaderBinding binding = {&record, layout.constant_size ? &constants : nullptr};
    u8 *command = static_cast<u8 *>(context.render(batch, binding, sort_key, 0, depth));
    if (!command) return nullptr;
    u32 constant_offset;
    memcpy(&constant_offset, command + DRAW_CONSTANT_OFFSET, 4);
    if (!constant_offset) return nullptr;
    // Without a world matrix the vertices count as world positions already.
    const Matrix4x4 &object = world ? *world : IDENTITY;
    const ShaderDrawContext draw = {device,
                                    shader.description.contexts.data(),
                                    shader.description.contexts.size(),
                                    command + constant_offset,
                                    textures,
                                    texture_count,
                                    nullptr,
                                    store,
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    &object,
                                    &view,
                                    &projection,
                                    &view_projection,
                                    &object};
    shader_helper::apply_object_variables(shader.bindings, draw);
    if (store) {
        shader_helper::apply_store_variables(shader.bindings, draw);
        shader_helper::apply_store_arrays(shader.bindings, draw);
        shader_helper::apply_store_resources(shader.bindings, draw);
    }
    return command + constant_offset;
}

// LineObjectDrawer::class_id is read at construction, so it must be set before the first twin is
// made. The last argument, 2, is the number of vertices line_vertices writes for each line.
RenderLineObject::RenderLineObject(Allocator &a, IdString32 shader, u8 screen_space, float sort_depth,
                                   ShaderManager *shaders)
    : RenderObject(LineObjectDrawer::class_id), lines(a, shader, screen_space, sort_depth, shaders, 1, 2),
      own_line_objects(a), next_id(0) {}

RenderLineObject::~RenderLineObject() {
    // The objects came from the batch's allocator, which is still there because members are
    // destroyed after this body.
    for (LineObject *o : own_line_objects)
        make_delete(*lines.allocator, o);
}

// No size comes with the payload, so the caller must pass a record whose head and lines are
// complete.
void RenderLineObject::apply(u32 kind, const void *payload) {
    if (kind != 0) return;
    u32 head[5];
    memcpy(head, payload, sizeof head);
    update_lines(head[2], head[3],
                 reinterpret_cast<const LineObject::Line *>(static_cast<const u8 *>(payload) + head[4]));
}

// False means a kind-0 record that does not fit its size; other kinds are ignored and count as
// success. A valid record with no lines still yields a pointer, so it reaches update_lines and
// removes the object's list.
bool RenderLineObject::apply_record(u32 kind, const void *payload, u32 size) {
    if (kind != 0) return true;
    u32 head[5];
    const u8 *added = PrimitiveBatch::record_primitives(payload, size, sizeof(LineObject::Line), head);
    if (added) update_lines(head[2], head[3], reinterpret_cast<const LineObject::Line *>(added));
    return added != nullptr;
}

void RenderLineObject::update_lines(u32 id, u32 count, const LineObject::Line *added) {
    lines.replace(id, count, reinterpret_cast<const u8 *>(added), sizeof(LineObject::Line),
                  PrimitiveBatch::line_vertices);
}

void *RenderLineObject::make(void *drawer, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    // The style is passed on once, when the twin is made; later changes to these drawer fields do
    // not reach it through this code.
    const LineObjectDrawer &d = *static_cast<const LineObjectDrawer *>(drawer);
    return make_new<RenderLineObject>(world.render_allocator(), world.render_allocator(), d.shader,
                                      d.screen_space, d.sort_depth, world.shader_manager());
}

// The twin owns what it makes here: the object is freed by destroy_line_object or, at the latest,
// by the destructor.
LineObject *RenderLineObject::create_line_object() {
    LineObject *o = make_new<LineObject>(*lines.allocator, *lines.allocator, next_id++);
    own_line_objects.push_back(o);
    return o;
}

void RenderLineObject::destroy_line_object(LineObject *object) {
    destroy_listed(*lines.allocator, own_line_objects, object);
}

} // namespace tarrowen
