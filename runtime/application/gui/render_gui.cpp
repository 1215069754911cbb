/*
 * Turns GUI records into vertex batches and draws them. apply() checks a record against its
 * payload size and hands its vertices to replace(), which moves the primitive between batches;
 * render() picks matrices by GUI kind and vertex kind and calls draw() for the batches that hold
 * triangles. primitive_map, batch_map and the batches themselves describe the same vertices, so
 * they change together. The dirty byte links the two halves: changes set it, draw() clears it when
 * it uploads, and for an immediate GUI update() reads it to find batches that went undrawn.
 */
#include "application/gui/render_gui.h"

#include "application/gui/gui.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <atomic>
#include <float.h>
#include <math.h>
#include <string.h>

namespace tarrowen {

namespace {

// The strides are the sums of the element sizes that make_declaration() lists: 12 + 12 + 4 + 8 =
// 36 for GUI vertices and 16 + 16 + 16 + 8 + 4 = 60 for glyphs. replace() steps through raw bytes
// by them, so a stride and its declaration change together.
enum : u32 {
    POSITION = 0,
    NORMAL = 1,
    TANGENT = 2,
    TEXCOORD = 4,
    COLOR = 5,
    FLOAT2 = 1,
    FLOAT3 = 2,
    FLOAT4 = 3,
    UBYTE4_NORM = 4,
    GUI_STRIDE = 36,
    GLYPH_STRIDE = 60,
};

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

VertexDescription *make_declaration(Allocator &a, bool glyphs) {
    VertexDescription *d = make_new<VertexDescription>(a);
    *d = {};
    d->resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    if (glyphs) {
        const u32 e[5][2] = {{POSITION, FLOAT4},
                             {NORMAL, FLOAT4},
                             {TANGENT, FLOAT4},
                             {TEXCOORD, FLOAT2},
                             {COLOR, UBYTE4_NORM}};
        for (u32 i = 0; i < 5; ++i)
            d->elements[i] = {e[i][0], e[i][1], 0, 0, 0, {}};
        d->element_count = 5;
    } else {
        const u32 e[4][2] = {{POSITION, FLOAT3}, {NORMAL, FLOAT3}, {COLOR, UBYTE4_NORM}, {TEXCOORD, FLOAT2}};
        for (u32 i = 0; i < 4; ++i)
            d->elements[i] = {e[i][0], e[i][1], 0, 0, 0, {}};
        d->element_count = 4;
    }
    return d;
}

bool valid(const RenderResource &r) {
    return r.handle != render_resource_handle::NONE;
}

} // namespace

// Packs the plain fields by hand so that the matrix enters the hash by its 64 bytes and not by its
// address. A key pointing into a record then finds the batch that holds its own copy of an equal
// matrix.
u32 GuiBatchKeyHash::hash(const GuiBatchKey &k) {
    u8 head[16];
    memcpy(head, &k.layer, 4);
    memcpy(head + 4, &k.glyphs, 4);
    memcpy(head + 8, &k.material, 8);
    const u32 h = murmur_hash_32(head, 16, 16);
    return k.matrix ? murmur_hash_32(k.matrix, 64, h ^ 64) : h;
}

// Compares matrices bit by bit, in step with the hash, which also reads their raw bytes: 0.0 and
// -0.0 count as different. A null matrix does not match a real one.
bool GuiBatchKeyHash::equal(const GuiBatchKey &a, const GuiBatchKey &b) {
    if (a.layer != b.layer || a.glyphs != b.glyphs || a.material != b.material) return false;
    if (a.matrix == b.matrix) return true;
    return a.matrix && b.matrix && memcmp(a.matrix, b.matrix, sizeof(Matrix4x4)) == 0;
}

RenderGui::RenderGui(Allocator &parent, const GuiSettings &s, ShaderManager *shaders)
    : RenderObject(render_object_classes::ids[RENDER_CLASS_GUI]), allocator("RenderGui", parent),
      screen_shader(allocator), world_shader(allocator), gui_declaration(nullptr), glyph_declaration(nullptr),
      settings(s), batches(allocator), batch_map(allocator), hidden(0), primitive_map(allocator) {
    resolve_shaders(shaders);
}

RenderGui::~RenderGui() {
    for (GuiBatch *b : batches)
        free_batch(b);
    if (gui_declaration) make_delete(allocator, gui_declaration);
    if (glyph_declaration) make_delete(allocator, glyph_declaration);
    ShaderInstance::release(screen_shader);
    ShaderInstance::release(world_shader);
}

void RenderGui::resolve_shaders(ShaderManager *shaders) {
    if (!shaders) return;
    shaders->find(IdString32("gui").id(), screen_shader, nullptr);
    shaders->find(IdString32("gui:DEPTH_TEST_ENABLED").id(), world_shader, nullptr);
}

void RenderGui::allocate_resources(RenderResourceContext &context) {
    VertexDescription **declarations[2] = {&gui_declaration, &glyph_declaration};
    for (u32 i = 0; i < 2; ++i) {
        if (*declarations[i]) continue;
        *declarations[i] = make_declaration(allocator, i == 1);
        context.alloc(&(*declarations[i])->resource);
    }
}

void RenderGui::deallocate_resources(RenderResourceContext &context) {
    VertexDescription **declarations[2] = {&gui_declaration, &glyph_declaration};
    for (u32 i = 0; i < 2; ++i) {
        if (!*declarations[i]) continue;
        context.dealloc(&(*declarations[i])->resource);
        make_delete(allocator, *declarations[i]);
        *declarations[i] = nullptr;
        for (GuiBatch *b : batches)
            if (b->glyphs == i && valid(b->buffer.resource)) context.dealloc(&b->buffer.resource);
    }
}

void RenderGui::apply(u32 kind, const void *payload, u32 size, RenderWorldServices &world,
                      RenderResourceContext *context) {
    const u8 *p = static_cast<const u8 *>(payload);
    if (kind == GUI_MOVE && size >= sizeof(GuiMoveRecord)) {
        memcpy(&settings, p + 8, sizeof settings);
    } else if (kind == GUI_VISIBILITY && size >= sizeof(GuiVisibilityRecord)) {
        memcpy(&hidden, p + 8, 4);
    } else if (kind == GUI_PRIMITIVE || kind == GUI_GLYPHS) {
        const bool glyphs = kind == GUI_GLYPHS;
        const u32 head_size = glyphs ? sizeof(GuiGlyphRecord) : sizeof(GuiPrimitiveRecord);
        if (size < head_size) return;
        GuiPrimitiveRecord head;
        // Both kinds are read through the primitive record, so a glyph record has to begin with
        // the same fields.
        memcpy(&head, p, sizeof head);
        const u32 stride = glyphs ? GLYPH_STRIDE : GUI_STRIDE;
        // The vertices may not start inside the header nor end past the payload. The sum is done
        // in 64 bits, since a large vertex_count times the stride could wrap in 32 and pass the
        // test. Three GUI vertices need 3 * 36 = 108 bytes from vertex_offset on.
        if (head.vertex_offset < head_size ||
            u64(head.vertex_offset) + u64(head.vertex_count) * stride > size)
            return;
        const void *material = head.material == Gui::NO_MATERIAL ? nullptr : world.find_object(head.material);
        // This points into the payload; batch_for() makes a copy for the batch, which outlives the
        // call.
        const Matrix4x4 *matrix = glyphs && p[28] ? reinterpret_cast<const Matrix4x4 *>(p + 32) : nullptr;
        replace(head.primitive, head.layer, matrix, head.vertex_count, p + head.vertex_offset, stride,
                material, context);
    }
}

// Gives a primitive a new set of vertices; a count of 0 removes it. Unless the new vertices can
// overwrite the old ones in place, the old range is cut out of its batch and the new one appended
// to the batch for its key, so the primitive lands behind its neighbours there.
void RenderGui::replace(u32 id, u32 layer, const Matrix4x4 *matrix, u32 count, const u8 *vertices, u32 stride,
                        const void *material, RenderResourceContext *context) {
    const u32 found = primitive_map.find(id);
    const GuiPrimitiveEntry old =
        found == HASH_MAP_END ? GuiPrimitiveEntry{} : primitive_map.entries[found].value;
    if (old.count == 0 && count == 0) return;
    if (old.count) {
        GuiBatch &b = *old.batch;
        if (count == old.count && stride == old.stride && layer == old.layer && material == old.material) {
            memcpy(b.vertices.data() + old.offset, vertices, u64(count) * stride);
            b.dirty = 1;
            return;
        }
        const u32 removed = old.count * old.stride;
        // Closes the gap by moving the bytes behind it forward. With ranges at 0, 108 and 216 of
        // 108 bytes each, removing the middle one puts the last at 108.
        for (u32 i = old.offset + removed; i < b.vertices.size(); ++i)
            b.vertices[i - removed] = b.vertices[i];
        b.vertices.resize(b.vertices.size() - removed);
        b.batch.vertex_count -= old.count;
        b.buffer.vertex_count -= old.count;
        // Rounded down just as when they were added, so the total comes back to 0: 7 vertices add
        // 2 triangles and take away 2.
        b.batch.primitive_count -= old.count / 3;
        b.dirty = 1;
        for (u32 i = 0; i < b.primitives.size();) {
            if (b.primitives[i] == id) {
                b.primitives[i] = b.primitives.back();
                b.primitives.pop_back();
                continue;
            }
            // The ids a batch lists are in primitive_map as well, so the result of find is used
            // unchecked. Ranges behind the removed one slide down by its size.
            GuiPrimitiveEntry &e = primitive_map.entries[primitive_map.find(b.primitives[i])].value;
            if (e.offset > old.offset) e.offset -= removed;
            ++i;
        }
        primitive_map.remove(id);
        // A batch emptied by a replacement whose vertices go elsewhere stays until the next update.
        if (b.vertices.empty() && b.primitives.empty() && count == 0) destroy_batch(&b, context);
        if (count == 0) return;
    }

    GuiBatch *created = nullptr;
    const GuiBatchKey key = {layer, stride == GLYPH_STRIDE, matrix, material};
    const u32 at = batch_map.find(key);
    // A batch that the removal just emptied is still in the map, so an equal key refills it
    // without a new buffer.
    GuiBatch &b = at == HASH_MAP_END ? *(created = batch_for(key, context)) : *batch_map.entries[at].value;
    primitive_map[id] = {layer, material, &b, b.vertices.size(), count, stride};
    const u32 start = b.vertices.size();
    b.vertices.resize(start + count * stride);
    memcpy(b.vertices.data() + start, vertices, u64(count) * stride);
    b.batch.vertex_count += count;
    b.buffer.vertex_count += count;
    b.batch.primitive_count += count / 3;

    float longest = 0;
    for (u32 i = 0; i < count; ++i) {
        float v[3];
        memcpy(v, vertices + u64(i) * stride, 12);
        // Glyph vertices carry only x and y as a position, so the layer stands in as the third
        // coordinate.
        if (b.glyphs) v[2] = float(layer);
        const float lo[3] = {b.box_min.x, b.box_min.y, b.box_min.z},
                    hi[3] = {b.box_max.x, b.box_max.y, b.box_max.z};
        b.box_min = {fminf(lo[0], v[0]), fminf(lo[1], v[1]), fminf(lo[2], v[2])};
        b.box_max = {fmaxf(hi[0], v[0]), fmaxf(hi[1], v[1]), fmaxf(hi[2], v[2])};
        longest = fmaxf(longest, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    // The radius is measured from the origin of the vertices' own space, not from the middle of
    // the box: a vertex at (3, 4, 0) gives 5.
    b.radius = fmaxf(b.radius, sqrtf(longest));
    b.dirty = 1;
    b.primitives.push_back(id);
    if (created) {
        const VertexDescription *d = b.glyphs ? glyph_declaration : gui_declaration;
        b.batch.resources[0] = b.buffer.resource;
        b.batch.resources[1] =
            d ? d->resource
              : RenderResource{RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
        b.batch.resource_count = 2;
    }
}

// The batch lives on the heap at a fixed address, because buffer.data_source points at its
// vertices and the primitive_map entries point at the batch itself.
GuiBatch *RenderGui::batch_for(const GuiBatchKey &key, RenderResourceContext *context) {
    GuiBatch *b = make_new<GuiBatch>(allocator, allocator);
    b->batch = {};
    b->batch.instance_count = 1;
    b->batch.merge_hash = ~0ull; // no constant data of its own
    b->buffer = {};
    b->buffer.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    b->buffer.update_mode = BUFFER_UPDATE_DYNAMIC;
    b->buffer.stride = key.glyphs ? GLYPH_STRIDE : GUI_STRIDE;
    b->buffer.data_source_kind = BUFFER_SOURCE_CONTAINER;
    b->buffer.data_source = &b->vertices;
    b->layer = key.layer;
    b->material = key.material;
    // A higher layer gets a smaller value: in screen space layer 0 gives 0.1 and layer 10 gives
    // 990 * 0.0001 = 0.099. World GUIs add 0.1, so layer 10 becomes 0.199.
    b->sort_value = (1000.0f - float(key.layer)) * 0.0001f + (settings.is_screen ? 0.0f : 0.1f);
    b->box_min = {FLT_MAX, FLT_MAX, FLT_MAX};
    b->box_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    b->radius = 0;
    b->matrix = key.matrix ? make_new<Matrix4x4>(allocator, *key.matrix) : nullptr;
    b->dirty = 1;
    b->glyphs = u8(key.glyphs);
    batches.push_back(b);
    // The map key must use the batch's own matrix; key.matrix may point into a record that is gone
    // by the next lookup.
    batch_map[{key.layer, key.glyphs, b->matrix, key.material}] = b;
    if (context) context->alloc(&b->buffer.resource);
    return b;
}

// Later batches move down one place, which keeps the drawing order and lets update() go on at the
// same index.
void RenderGui::destroy_batch(GuiBatch *b, RenderResourceContext *context) {
    for (u32 i = 0; i < batches.size(); ++i)
        if (batches[i] == b) {
            for (u32 k = i + 1; k < batches.size(); ++k)
                batches[k - 1] = batches[k];
            batches.pop_back();
            break;
        }
    // Hashing the key reads the matrix, so the entry goes before free_batch() deletes it.
    batch_map.remove({b->layer, b->glyphs, b->matrix, b->material});
    if (context && valid(b->buffer.resource)) context->dealloc(&b->buffer.resource);
    free_batch(b);
}

void RenderGui::free_batch(GuiBatch *b) {
    if (b->matrix) make_delete(allocator, b->matrix);
    make_delete(allocator, b);
}

// An immediate GUI is empty after this call, so its primitives have to be sent again before the
// next draw. A retained one keeps its primitives.
void RenderGui::update(RenderResourceContext *context) {
    if (!settings.immediate) {
        // Batches a replacement emptied are not refilled by a retained GUI.
        for (u32 i = 0; i < batches.size();)
            if (batches[i]->primitives.empty())
                destroy_batch(batches[i], context);
            else
                ++i;
        return;
    }
    for (GuiBatch *b : batches)
        for (u32 id : b->primitives)
            primitive_map.remove(id);
    for (u32 i = 0; i < batches.size();) {
        GuiBatch *b = batches[i];
        if (b->dirty) {
            destroy_batch(b, context); // unused, or filled and never drawn, for a whole frame
            continue;
        }
        b->vertices.clear();
        b->primitives.clear();
        b->batch.primitive_count = b->batch.vertex_count = b->buffer.vertex_count = 0;
        b->box_min = {FLT_MAX, FLT_MAX, FLT_MAX};
        b->box_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        b->radius = 0;
        // Set although nothing is left to upload: render() skips an empty batch, so if no
        // primitive comes, the mark is still there at the next update, which then frees the batch.
        b->dirty = 1;
        ++i;
    }
}

// Points are row vectors, so row 3 is the translation. Take a 200 x 100 target, v = 1, scale 1 and
// position 0 without docking: x = 0 goes to -(200 - 100) / 2 / 100 = -0.5 and then to -0.5 * 1 -
// 0.5 = -1, while x = 200 goes to 1.5 and then to 1. On z, 0 and 100 become 0 and 1, then -1 and
// 1.
void RenderGui::screen_matrices(float w, float h, float v, Matrix4x4 &world,
                                Matrix4x4 &view_projection) const {
    // Docked right or top, the origin is the far edge, and a position of -10 lies 10 pixels inside
    // it.
    const float offset_x = settings.position.x + (settings.dock_right ? w : 0.0f);
    const float offset_y = settings.position.y + (settings.dock_top ? h : 0.0f);
    world = IDENTITY;
    world.m[0][0] = settings.scale.x / (h * v);
    world.m[2][2] = settings.scale.y / (h * v);
    world.m[3][0] = (offset_x - (w - h) / 2.0f) / h;
    world.m[3][2] = offset_y / h;
    const float aspect = w / h;
    // x' to clip x, z' to clip y; the depth (y') passes through.
    view_projection = {};
    view_projection.m[0][0] = 2.0f / aspect;
    view_projection.m[2][1] = 2.0f;
    view_projection.m[1][2] = 1.0f;
    view_projection.m[3][0] = -1.0f / aspect;
    view_projection.m[3][1] = -1.0f;
    view_projection.m[3][3] = 1.0f;
}

// Dividing the x and z rows makes width x height GUI units span one length of the pose's axes:
// with width 400, x = 400 adds row 0 of the pose exactly once. Width and height must not be 0.
void RenderGui::world_matrix(Matrix4x4 &world) const {
    world = settings.pose;
    for (u32 c = 0; c < 4; ++c) {
        world.m[0][c] /= settings.width;
        world.m[2][c] /= settings.height;
    }
}

void RenderGui::render(RenderContext &context, const RenderCamera &camera, const float *viewport_height,
                       RenderDevice *device, u64 sort_key) {
    if (hidden) return;
    const RenderTargetDescription *target =
        device && device->back_buffer ? device->find_render_target(*device->back_buffer, NO_SWAP_CHAIN)
                                      : nullptr;
    float w = target ? float(target->width) : 1.0f, h = target ? float(target->height) : 1.0f;
    // The view's camera carries the size of the target it draws into, which need not be the back
    // buffer (and on a windowless device there is none): pixels map onto that target.
    if (camera.width > 1.0f && camera.height > 1.0f) {
        w = camera.width;
        h = camera.height;
    }
    Matrix4x4 world, view_projection, projection;
    if (settings.is_screen) {
        screen_matrices(w, h, viewport_height ? *viewport_height : 1.0f, world, view_projection);
        projection = view_projection;
    } else {
        world_matrix(world);
        view_projection = math::multiply(camera.view, camera.projection_matrix);
        projection = camera.projection_matrix;
    }
    // Maps pixels with y down to clip space: (0, 0) becomes (-1, 1) and (w, h) becomes (1, -1).
    const Matrix4x4 pixels = {{{2.0f / w, 0, 0, 0}, {0, -2.0f / h, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
    for (GuiBatch *b : batches) {
        if (b->batch.primitive_count == 0) continue;
        // Glyphs without a matrix are already in target pixels, so they get the pixel matrix and
        // an identity view projection even in a world GUI; 3D text goes through its own matrix.
        if (!b->glyphs)
            draw(context, *b, world, projection, view_projection, device, sort_key);
        else if (!b->matrix)
            draw(context, *b, pixels, projection, IDENTITY, device, sort_key);
        else
            draw(context, *b, *b->matrix, projection, view_projection, device, sort_key);
    }
}

enum : u32 { MAX_MATERIAL_TEXTURES = 16 };

void RenderGui::draw(RenderContext &context, GuiBatch &b, const Matrix4x4 &object,
                     const Matrix4x4 &projection, const Matrix4x4 &view_projection, RenderDevice *device,
                     u64 sort_key) {
    // A GUI casting shadows is drawn by one job per slice at once: one of them uploads the batch.
    if (std::atomic_ref<u8>(b.dirty).exchange(0)) context.update(&b.buffer);
    const ShaderInstance &instance = b.material ? static_cast<const RenderMaterial *>(b.material)->instance
                                     : settings.is_screen ? screen_shader
                                                          : world_shader;
    const u32 slot_index = context.recorder_value;
    if (slot_index >= instance.slots.size() || !instance.slots[slot_index].shader) return;
    const ShaderInstance::Slot &slot = instance.slots[slot_index];
    const ShaderObject &shader = *slot.shader;
    ShaderRecord record = {shader.resource, shader.description.pass_count, 0,
                           static_cast<ShaderPassRecord *>(const_cast<void *>(shader.description.passes))};
    const ShaderConstantLayout layout = {slot.block ? shader.description.data_size : 0};
    const ShaderConstantData constants = {&layout, slot.block ? slot.block->data : nullptr};
    const ShaderBinding binding = {&record, layout.constant_size ? &constants : nullptr};
    u8 *command = static_cast<u8 *>(context.render(b.batch, binding, sort_key, 0, b.sort_value));
    if (!command) return;
    // The command stores where its constants start, as an offset from its own beginning; 0 means
    // it has none to fill in.
    u32 constant_offset;
    memcpy(&constant_offset, command + DRAW_CONSTANT_OFFSET, 4);
    if (!constant_offset) return;
    const bool bounded = !settings.is_screen;
    // The material's textures (a text's font textures, a bitmap's image) bind by their names.
    ShaderMaterialBinding textures[MAX_MATERIAL_TEXTURES];
    u32 texture_count = 0;
    if (const auto *m = static_cast<const RenderMaterial *>(b.material))
        for (u32 t = 0; t < m->texture_names.size() && texture_count < MAX_MATERIAL_TEXTURES; ++t)
            textures[texture_count++] = {m->texture_names[t], m->texture_handles[t]};
    const ShaderDrawContext draw = {device,
                                    shader.description.contexts.data(),
                                    shader.description.contexts.size(),
                                    command + constant_offset,
                                    textures,
                                    texture_count,
                                    nullptr,
                                    nullptr,
                                    bounded ? b.box_min : Vector3{0, 0, 0},
                                    bounded ? b.box_max : Vector3{0, 0, 0},
                                    &object,
                                    &IDENTITY,
                                    &projection,
                                    &view_projection,
                                    &object};
    shader_helper::apply_object_variables(shader.bindings, draw);
}

// The owner of the stream has to be the RenderWorldServices, as the cast is unchecked. The
// settings are copied, so later changes arrive as GUI_MOVE records.
void *RenderGui::make(void *gui, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderGui>(world.render_allocator(), world.render_allocator(),
                               static_cast<const Gui *>(gui)->settings, world.shader_manager());
}

} // namespace tarrowen
