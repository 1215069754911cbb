#pragma once

#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/line_object.h"
#include "engine/renderer/primitive_vertices.h"
#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/renderer/resources/shader_object_bindings.h"

namespace tarrowen {

class RenderCamera;
class RenderDevice;
class ShaderManager;
struct RenderContext;

// What the line and primitive twins share: the vertex buffer of 16-byte vertices, its vertex
// description, the batch that draws it, the shader instance and the keyed vertex ranges.
struct PrimitiveBatch {
    PrimitiveBatch(Allocator &a, IdString32 shader, u8 screen_space, float sort_depth, ShaderManager *shaders,
                   u32 primitive_type, u32 vertices_per_primitive);
    ~PrimitiveBatch();

    void allocate_resources(RenderResourceContext &context);
    void deallocate_resources(RenderResourceContext &context);
    // After a render configuration reload: the shader instance is found again.
    void reload_shader(ShaderManager *shaders);
    // Replaces the primitives of list `id`; each primitive is `stride` bytes whose vertices `vertex`
    // writes.
    using WriteVertices = void (*)(u8 *destination, const u8 *primitive);
    // A 28-byte line as {from, colour}, {to, colour}.
    static void line_vertices(u8 *destination, const u8 *line);
    void replace(u32 id, u32 count, const u8 *primitives, u32 stride, WriteVertices vertex);
    // Nothing without primitives; otherwise the buffer's update and one draw at the sort depth.
    void render(RenderContext &context, const RenderCamera &camera, RenderDevice *device);
    // The primitives of a record {class, object id, list id, n, offset, n primitives of `stride`
    // bytes} of `size` bytes, with the head; null (with an error) when they do not fit.
    static const u8 *record_primitives(const void *payload, u32 size, u32 stride, u32 (&head)[5]);
    // The matrices that put pixels (x from the left, z from the bottom) on a W x H target at depth 0.
    static void screen_matrices(float width, float height, Matrix4x4 &view, Matrix4x4 &projection);

    Allocator *allocator;
    ShaderInstance instance;
    BatchDescription batch;
    VertexBufferDescription vertex_buffer;
    VertexDescription vertex_description;
    IdString32 shader;
    PrimitiveVertices vertices;
    u32 vertices_per_primitive;
    float sort_depth;
    u8 screen_space;
};

// One draw with the instance's shader for the context's recorder slot, the world matrix (the
// identity for vertices already in world space) and the camera's going to the per-object
// variables; the draw's keys carry `sort_key`; a material's textures, when given, bind to its
// resource variables; with a `store` (a view's shading environment) its values go to the shader's
// variables of those names, as a mesh's do. The draw's constant area, or null when nothing was drawn
// or it has none.
u8 *render_world_space(RenderContext &context, const BatchDescription &batch, const ShaderInstance &instance,
                       const Matrix4x4 &view, const Matrix4x4 &projection, RenderDevice *device, float depth,
                       u64 sort_key, const Matrix4x4 *world = nullptr,
                       const ShaderMaterialBinding *textures = nullptr, u32 texture_count = 0,
                       const ShaderData *store = nullptr);

// The render side of a line-object drawer: the lines of all its line objects in one line list.
class RenderLineObject : public RenderObject {
public:
    RenderLineObject(Allocator &a, IdString32 shader, u8 screen_space, float sort_depth,
                     ShaderManager *shaders);
    ~RenderLineObject() override;

    void allocate_resources(RenderResourceContext &context) override { lines.allocate_resources(context); }
    void deallocate_resources(RenderResourceContext &context) override {
        lines.deallocate_resources(context);
    }
    // Kind 0: the lines of one line object; the payload's count is trusted (see apply_record).
    void apply(u32 kind, const void *payload) override;
    // As apply, after checking the record's count and offset against its size; false (with an
    // error) for a record that does not fit.
    bool apply_record(u32 kind, const void *payload, u32 size);
    void update_lines(u32 id, u32 count, const LineObject::Line *lines);

    // Line objects of the render thread's own, fed to update_lines directly.
    LineObject *create_line_object();
    void destroy_line_object(LineObject *object);

    // The twin of a registered drawer (the proxy's builder): from the render world's memory.
    static void *make(void *drawer, StateReflectionStream &buffer);

    void render(RenderContext &context, const RenderCamera &camera, RenderDevice *device) {
        lines.render(context, camera, device);
    }

    PrimitiveBatch lines;
    Array<LineObject *> own_line_objects;
    u32 next_id;
};

} // namespace tarrowen
