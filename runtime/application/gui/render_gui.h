#pragma once

#include "application/gui/gui_settings.h"
#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_instance.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class Gui;
class RenderCamera;
class RenderDevice;
class RenderWorldServices;
class ShaderManager;
class StateReflectionStream;
struct RenderContext;

// What shares a batch: layer, vertex kind, material and, for 3D text, an equal matrix.
struct GuiBatchKey {
    u32 layer;
    u32 glyphs; // 0 GUI vertices, 1 glyph vertices
    const Matrix4x4 *matrix;
    const void *material;
};

struct GuiBatchKeyHash {
    static u32 hash(const GuiBatchKey &k);
    static bool equal(const GuiBatchKey &a, const GuiBatchKey &b);
};

// One draw: the vertices of its primitives back to back and the dynamic buffer they upload to.
struct GuiBatch {
    explicit GuiBatch(Allocator &a) : vertices(a), primitives(a) {}

    Array<u8> vertices;
    BatchDescription batch;
    Array<u32> primitives;
    VertexBufferDescription buffer;
    u32 layer;
    const void *material; // the RenderMaterial, or null
    float sort_value;
    Vector3 box_min, box_max;
    float radius;
    Matrix4x4 *matrix; // the batch's own copy, or null
    u8 dirty;
    u8 glyphs;
};

struct GuiPrimitiveEntry {
    u32 layer;
    const void *material;
    GuiBatch *batch;
    u32 offset; // of its vertices in the batch's bytes
    u32 count;
    u32 stride;
};

// The render side of a Gui: keeps its live primitives, packs them into batches and draws each
// non-empty batch once per view, uploading only batches that changed.
class RenderGui : public RenderObject {
public:
    RenderGui(Allocator &parent, const GuiSettings &settings, ShaderManager *shaders);
    ~RenderGui() override;

    void resolve_shaders(ShaderManager *shaders);
    void allocate_resources(RenderResourceContext &context) override;
    void deallocate_resources(RenderResourceContext &context) override;
    using RenderObject::apply; // records come with their size and context
    // One record of the Gui's; `context` (null with rendering off) records buffer creations and
    // releases. `size` bounds what is read of the payload: a record that does not fit is dropped.
    void apply(u32 kind, const void *payload, u32 size, RenderWorldServices &world,
               RenderResourceContext *context);
    // The per-frame reset of an immediate GUI.
    void update(RenderResourceContext *context);
    // `viewport_height` is the view's viewport height relative to its target; null counts as 1. The
    // draws' keys carry `sort_key`.
    void render(RenderContext &context, const RenderCamera &camera, const float *viewport_height,
                RenderDevice *device, u64 sort_key);

    // The twin of a registered GUI (the proxy's builder): from the render world's memory.
    static void *make(void *gui, StateReflectionStream &buffer);

    // The matrices that take a GUI point into clip space for a W x H output target.
    void screen_matrices(float width, float height, float viewport_height, Matrix4x4 &world,
                         Matrix4x4 &view_projection) const;
    void world_matrix(Matrix4x4 &world) const;

    ChildAllocator allocator; // "RenderGui"
    ShaderInstance screen_shader;
    ShaderInstance world_shader;
    VertexDescription *gui_declaration;
    VertexDescription *glyph_declaration;
    GuiSettings settings;
    Array<GuiBatch *> batches;
    HashMap<GuiBatchKey, GuiBatch *, GuiBatchKeyHash> batch_map;
    u32 hidden;
    HashMap<u32, GuiPrimitiveEntry> primitive_map;

private:
    void replace(u32 id, u32 layer, const Matrix4x4 *matrix, u32 count, const u8 *vertices, u32 stride,
                 const void *material, RenderResourceContext *context);
    GuiBatch *batch_for(const GuiBatchKey &key, RenderResourceContext *context);
    void destroy_batch(GuiBatch *batch, RenderResourceContext *context);
    void free_batch(GuiBatch *batch);
    void draw(RenderContext &context, GuiBatch &b, const Matrix4x4 &world, const Matrix4x4 &projection,
              const Matrix4x4 &view_projection, RenderDevice *device, u64 sort_key);
};

} // namespace tarrowen
