#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderResourceContext;

// One vertex buffer of a mesh and the CPU copy of its vertices.
struct MeshVertexStream {
    explicit MeshVertexStream(Allocator &a);
    VertexBufferDescription description;
    Array<u8> data;
};

struct MeshIndexStream {
    explicit MeshIndexStream(Allocator &a);
    IndexBufferDescription description;
    Array<u8> data;
};

// A draw range of the mesh.
struct MeshRange {
    u32 material_slot;
    u32 first_primitive;
    u32 primitive_count;
    u32 bone_set;
};

// A mesh as compiled data keeps it: vertex streams, their channel description, the index stream,
// draw ranges, bounds and the material slot names. Every render resource starts without a handle.
struct MeshGeometry {
    explicit MeshGeometry(Allocator &a);
    MeshGeometry(const MeshGeometry &) = delete;
    MeshGeometry &operator=(const MeshGeometry &) = delete;

    Array<MeshVertexStream> streams;
    VertexDescription channels;
    MeshIndexStream indices;
    Array<MeshRange> ranges;
    u32 bounds[7];
    Array<u32> materials; // IdString32 of each material slot
    // Per-geometry data that a unit resource binds when it comes online; null when none.
    const void *extra_data;
};

namespace mesh_geometry {

// What the keep variant keeps on the CPU.
enum KeepFlags : u32 {
    KEEP_POSITIONS = 0x20,
    KEEP_POSITIONS_AND_SKINNING = 0x1000,
};

// Points every buffer at its data and records the creation of the streams, the channel
// description and the index stream; the device frees the CPU copies once uploaded. Without a
// context the handles become 0.
void create_render_resources(MeshGeometry &geometry, RenderResourceContext *context);
// As above, keeping the position stream (flags & 0x1020), the skinning streams (flags & 0x1000)
// and the indices on the CPU.
void create_render_resources_keep(MeshGeometry &geometry, RenderResourceContext *context, u32 flags);
// Frees the render resources of the streams, the channel description and the index stream.
void release_render_resources(MeshGeometry &geometry, RenderResourceContext &context);
// The first value of the channel (semantic index 0) in its stream's CPU data, its vertex format
// and the stream's stride; null when the mesh has no such channel or stream.
const u8 *find_channel(const MeshGeometry &geometry, u32 semantic, u32 *format, u32 *stride);
// Bytes of one vertex element of the given format code; 0 for an unknown code.
u32 vertex_format_size(u32 format);
// Components of one vertex element of the given format code; 0 for an unknown code.
u32 vertex_format_components(u32 format);

} // namespace mesh_geometry

} // namespace tarrowen
