/*
 * Turns one mesh's CPU-side geometry into text appended to two streams. An accessor supplies raw
 * vertex bytes and corner indices; positions are decoded to floats, moved by the pose and printed,
 * then the faces follow from the same accessor. The vertex base links successive calls, so meshes
 * sharing the streams must share the counter too.
 */
#include "engine/geometry/mesh_geometry/obj_export.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/geometry_accessor.h"
#include "engine/scene/mesh_object.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::mesh_geometry {

namespace {

const char *const EXPORT_CHANNEL = "Application";

Vector3 read_position(const u8 *at, u32 format) {
    if (format == FORMAT_FLOAT3) {
        float p[3];
        memcpy(p, at, sizeof p);
        return {p[0], p[1], p[2]};
    }
    // Any format but three floats lands here, so the caller filters formats first. The fourth half
    // is not read.
    u16 h[3];
    memcpy(h, at, sizeof h);
    return {half_to_float(h[0]), half_to_float(h[1]), half_to_float(h[2])};
}

} // namespace

bool append_obj_mesh(const MeshObject &mesh, const Matrix4x4 &pose, StringStream &vertices,
                     StringStream &faces, u32 &vertex_base) {
    const char *name = temp_printf("#ID[%08x]", mesh.name);
    GeometryAccessor accessor;
    u32 format = 0, count = 0;
    if (!mesh.geometry || !position_accessor(*mesh.geometry, accessor, format, count)) {
        logging::log(LOG_WARNING, EXPORT_CHANNEL,
                     temp_printf("Mesh %s keeps no positions on the CPU and is not exported", name));
        return false;
    }
    // Both rejections come before the first append, so a skipped mesh leaves the streams and the
    // base untouched.
    if (format != FORMAT_FLOAT3 && format != FORMAT_HALF4) {
        logging::log(LOG_WARNING, EXPORT_CHANNEL,
                     temp_printf("Unsupported vertex channel type %u while exporting %s", format, name));
        return false;
    }
    // Points are row vectors: row 3 of the pose holds the translation.
    const float(*m)[4] = pose.m;
    for (u32 v = 0; v < count; ++v) {
        const Vector3 p = read_position(accessor.data + u64(v) * accessor.stride, format);
        vertices.append_printf("v %g %g %g\n",
                               double(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0]),
                               double(p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1]),
                               double(p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]));
    }
    const u32 triangles = mesh.geometry->indices.description.index_count / 3;
    // OBJ counts vertices from 1. With a base of 1, index 0 prints as 1, and after a mesh of 8
    // vertices the next one starts at 9.
    for (u32 t = 0; t < triangles; ++t)
        faces.append_printf("f %u %u %u\n", accessor.index(3 * t) + vertex_base,
                            accessor.index(3 * t + 1) + vertex_base, accessor.index(3 * t + 2) + vertex_base);
    vertex_base += count;
    return true;
}

} // namespace tarrowen::mesh_geometry
