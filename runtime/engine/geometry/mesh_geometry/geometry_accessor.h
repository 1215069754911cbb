#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

struct MeshGeometry;

namespace mesh_geometry {

// Vertex channel formats read by the accessor.
enum : u32 { FORMAT_FLOAT3 = 2, FORMAT_HALF4 = 17, FORMAT_UINT = 19 };

// IEEE binary16 to binary32, denormals kept.
float half_to_float(u16 h);

// Typed reads of one channel at the three corners of a triangle. A view: it owns nothing, and the
// caller makes sure the triangle's indices and vertices lie inside the buffers.
struct GeometryAccessor {
    const MeshGeometry *geometry;
    u32 stride;
    const u8 *data;       // the channel's first value
    const u16 *indices16; // null: the 32-bit indices
    const u32 *indices32;

    // A format that the result type cannot take, or one of no known code, is fatal.
    void triangle_data(u32 triangle, u32 format, Vector3 &a, Vector3 &b, Vector3 &c) const;
    void triangle_data(u32 triangle, u32 format, u32 &a, u32 &b, u32 &c) const;
    void triangle_data(u32 triangle, u32 format, Vector4 &a, Vector4 &b, Vector4 &c) const;

    u32 index(u32 position) const { return indices16 ? indices16[position] : indices32[position]; }
};

// The accessor over the geometry's positions, with the format and vertex count, when the positions
// and the indices are on the CPU as their descriptions give them; false otherwise.
bool position_accessor(const MeshGeometry &geometry, GeometryAccessor &out, u32 &format, u32 &vertex_count);
// As position_accessor, for the channel of `semantic` (set 0): 6 blend indices, 7 blend weights.
bool channel_accessor(const MeshGeometry &geometry, u32 semantic, GeometryAccessor &out, u32 &format,
                      u32 &vertex_count);

} // namespace mesh_geometry
} // namespace tarrowen
