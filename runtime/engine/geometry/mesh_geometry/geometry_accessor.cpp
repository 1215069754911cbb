/*
 * Reads the three corner values of a triangle from a mesh's CPU arrays, going from triangle number
 * to vertex index to vertex bytes and widening half floats on the way. channel_accessor fills a
 * GeometryAccessor once the vertex and index arrays prove large enough for their counts. The
 * triangle_data overloads then read without range checks, so they rely on a triangle within the
 * index count and indices below the vertex count. The accessor borrows its pointers and is valid
 * only while those arrays are neither freed nor resized.
 */
#include "engine/geometry/mesh_geometry/geometry_accessor.h"

#include "engine/geometry/mesh_geometry.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen::mesh_geometry {

namespace {

// The source and lines the crash reports of these reads have always named.
const char SOURCE[] = "runtime\\engine\\scene\\../geometry/mesh_geometry";

// Copying the bytes avoids an aligned float read, as a vertex element may start at any byte.
float load_float(const u8 *p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

u16 load_half(const u8 *p, u32 i) {
    u16 h;
    memcpy(&h, p + 2 * i, 2);
    return h;
}

[[noreturn]] void unsupported(int line, const char *function) {
    error_handler::assertion_failed("false", SOURCE, line, function,
                                    "This function is not implemented for type 'T'");
}

[[noreturn]] void missing(const GeometryAccessor &g, u32 format) {
    error_handler::assertion_failed("false", SOURCE, g.indices16 ? 234 : 250,
                                    "tarrowen::mesh_geometry::GeometryAccessor::triangle_data",
                                    "implementation is missing for type %u", format);
}

// Runs before not_for, so that function only sees the three known formats, in an overload whose
// output type does not fit.
void check_format(const GeometryAccessor &g, u32 format) {
    if (format != FORMAT_FLOAT3 && format != FORMAT_HALF4 && format != FORMAT_UINT) missing(g, format);
}

// Which conversion is missing decides the function named in the report.
[[noreturn]] void not_for(u32 format) {
    if (format == FORMAT_FLOAT3) unsupported(179, "tarrowen::mesh_geometry::float3_to_type");
    if (format == FORMAT_HALF4) unsupported(184, "tarrowen::mesh_geometry::half4_to_type");
    unsupported(189, "tarrowen::mesh_geometry::uint_to_type");
}

} // namespace

// Shifts exponent and mantissa into float position, then corrects the exponent by multiplying. For
// 0x3C00 the shifted bits mean 2^-112, and the product is 1. Half subnormals come out right too,
// 0x0001 as 2^-24, provided the processor does not flush float subnormals to zero.
float half_to_float(u16 h) {
    u32 bits = u32(h & 0x7FFF) << 13;
    float f;
    memcpy(&f, &bits, 4);
    f *= 5.192296858534828e33f; // 2^112 moves the exponent bias from 15 to 127
    memcpy(&bits, &f, 4);
    // The largest finite half is 65504, so only infinity and NaN reach 65536 here.
    if (f >= 65536.0f) bits |= 0x7F800000; // infinity and NaN keep their class
    // The sign goes in last because the comparison above needs the magnitude; this also preserves
    // negative zero.
    bits |= u32(h & 0x8000) << 16;
    memcpy(&f, &bits, 4);
    return f;
}

// Takes three floats or four halves, and drops the fourth half. Triangle 5 uses index entries 15,
// 16 and 17.
void GeometryAccessor::triangle_data(u32 triangle, u32 format, Vector3 &a, Vector3 &b, Vector3 &c) const {
    check_format(*this, format);
    if (format == FORMAT_UINT) not_for(format);
    Vector3 *out[3] = {&a, &b, &c};
    for (u32 k = 0; k < 3; ++k) {
        // Widening the stride first makes the byte offset 64-bit, so it does not wrap in large
        // streams.
        const u8 *p = data + u64(stride) * index(3 * triangle + k);
        if (format == FORMAT_FLOAT3)
            *out[k] = {load_float(p), load_float(p + 4), load_float(p + 8)};
        else
            *out[k] = {half_to_float(load_half(p, 0)), half_to_float(load_half(p, 1)),
                       half_to_float(load_half(p, 2))};
    }
}

void GeometryAccessor::triangle_data(u32 triangle, u32 format, u32 &a, u32 &b, u32 &c) const {
    check_format(*this, format);
    if (format != FORMAT_UINT) not_for(format);
    u32 *out[3] = {&a, &b, &c};
    for (u32 k = 0; k < 3; ++k)
        memcpy(out[k], data + u64(stride) * index(3 * triangle + k), 4);
}

void GeometryAccessor::triangle_data(u32 triangle, u32 format, Vector4 &a, Vector4 &b, Vector4 &c) const {
    check_format(*this, format);
    if (format != FORMAT_HALF4) not_for(format);
    Vector4 *out[3] = {&a, &b, &c};
    for (u32 k = 0; k < 3; ++k) {
        const u8 *p = data + u64(stride) * index(3 * triangle + k);
        *out[k] = {half_to_float(load_half(p, 0)), half_to_float(load_half(p, 1)),
                   half_to_float(load_half(p, 2)), half_to_float(load_half(p, 3))};
    }
}

bool position_accessor(const MeshGeometry &g, GeometryAccessor &out, u32 &format, u32 &vertex_count) {
    return channel_accessor(g, 0, out, format, vertex_count);
}

bool channel_accessor(const MeshGeometry &g, u32 semantic, GeometryAccessor &out, u32 &format,
                      u32 &vertex_count) {
    u32 stride = 0;
    const u8 *data = find_channel(g, semantic, &format, &stride);
    if (!data) return false;
    // find_channel names a channel's stream by the channel's own index.
    u32 channel = 0;
    // Needs no bound: find_channel returned data, so a matching element exists.
    while (g.channels.elements[channel].semantic != semantic ||
           g.channels.elements[channel].semantic_index != 0)
        ++channel;
    const MeshVertexStream &stream = g.streams[channel];
    vertex_count = stream.description.vertex_count;
    // `end` is where the channel stops within a vertex, so the last vertex needs no trailing
    // bytes. With 100 vertices, stride 32 and a 12-byte channel at offset 12, the stream must hold
    // 99 * 32 + 24 = 3192 bytes. A count of 0 is excluded because `vertex_count - 1` would wrap.
    const u64 end = u64(data - stream.data.data()) + vertex_format_size(format);
    if (vertex_count && (u64(vertex_count - 1) * stride + end > stream.data.size())) return false;
    const MeshIndexStream &indices = g.indices;
    const u32 width = indices.description.index_width ? 4 : 2;
    if (u64(indices.description.index_count) * width > indices.data.size()) return false;
    // `out` is written only after both size checks, so a failed call leaves it as it was, though
    // `format` and `vertex_count` may have changed.
    out.geometry = &g;
    out.stride = stride;
    out.data = data;
    out.indices16 = width == 2 ? reinterpret_cast<const u16 *>(indices.data.data()) : nullptr;
    out.indices32 = width == 4 ? reinterpret_cast<const u32 *>(indices.data.data()) : nullptr;
    return true;
}

} // namespace tarrowen::mesh_geometry
