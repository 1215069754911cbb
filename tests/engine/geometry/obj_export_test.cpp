/*
 * Builds small meshes in memory and compares the OBJ text exported for them. The fixture packs
 * positions into the asked vertex format and keeps each geometry and its object alive for the
 * whole test. append_obj_mesh writes vertex lines to one stream and face lines to another, while
 * `base` carries the next free vertex number from mesh to mesh, so the order of calls decides the
 * numbers.
 */
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/obj_export.h"
#include "engine/scene/mesh_object.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"

#include <cstring>
#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// Meshes with one vertex stream holding only positions, of the given format, and the indices
// given; their CPU copies kept as a keep-positions mesh keeps them.
class ObjExportTest : public WithGlobalAllocators {
protected:
    struct Mesh {
        // The object is built on a raw pointer to the geometry. Members are destroyed in reverse
        // order, so declaring the geometry first lets it outlive the object.
        std::unique_ptr<MeshGeometry> geometry;
        std::unique_ptr<MeshObject> object;
    };

    // The returned reference stays good when later calls grow `meshes`: a Mesh that moves takes
    // its pointers along, and the object stays where it is on the heap.
    const MeshObject &mesh(u32 format, const std::vector<float> &positions, const std::vector<u16> &indices,
                           u32 name = 0x1234abcd) {
        Allocator &a = memory_globals::default_allocator();
        Mesh m{std::make_unique<MeshGeometry>(a), nullptr};
        MeshGeometry &g = *m.geometry;
        const u32 stride = mesh_geometry::vertex_format_size(format);
        const u32 count = u32(positions.size() / 3);
        MeshVertexStream stream(a);
        stream.description.vertex_count = count;
        stream.description.stride = stride;
        stream.data.resize(count * stride);
        for (u32 v = 0; v < count; ++v) {
            u8 *at = stream.data.data() + v * stride;
            if (format == mesh_geometry::FORMAT_HALF4) {
                // Only small whole numbers: their halves are exact.
                for (u32 c = 0; c < 3; ++c) {
                    const u16 h = half_of(positions[3 * v + c]);
                    memcpy(at + 2 * c, &h, 2);
                }
            } else {
                memcpy(at, &positions[3 * v], 12);
            }
        }
        g.streams.push_back(stream);
        g.channels.element_count = 1;
        g.channels.elements[0] = {0, format, 0, 0, 0, {}};
        g.indices.description.index_count = u32(indices.size());
        g.indices.data.resize(u32(indices.size() * 2));
        memcpy(g.indices.data.data(), indices.data(), indices.size() * 2);
        MeshObjectPrototype prototype{};
        prototype.name = name;
        m.object = std::make_unique<MeshObject>(a, prototype, m.geometry.get());
        meshes.push_back(std::move(m));
        return *meshes.back().object;
    }

    // Moves the exponent from bias 127 to bias 15 and keeps the top ten mantissa bits. For -4 the
    // sign is 0x8000 and the exponent 129 - 127 + 15 = 17, giving 0xC400. The value must lie in
    // the normal range of a half, as nothing here clamps it.
    static u16 half_of(float f) {
        // Zero has exponent field 0, which the change of bias would wrap below zero.
        if (f == 0.0f) return 0;
        u32 bits;
        memcpy(&bits, &f, 4);
        const u32 sign = (bits >> 16) & 0x8000, exponent = ((bits >> 23) & 0xff) - 127 + 15;
        return u16(sign | (exponent << 10) | ((bits >> 13) & 0x3ff));
    }

    std::string text(const StringStream &s) { return std::string(s.data(), s.size()); }

    std::vector<Mesh> meshes;
};

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

TEST_F(ObjExportTest, LaterMeshesNumberTheirFacesAfterEarlierVertices) {
    Allocator &a = memory_globals::default_allocator();
    StringStream v(a), f(a);
    u32 base = 1;
    // The translation sits in the last row, so x = 1 comes out as 11 and x = -4 as 6.
    const Matrix4x4 moved = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    EXPECT_TRUE(mesh_geometry::append_obj_mesh(
        mesh(mesh_geometry::FORMAT_FLOAT3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f}, {0, 1, 2, 0, 2, 3}),
        IDENTITY, v, f, base));
    // Seven indices: the last one is no whole triangle.
    EXPECT_TRUE(mesh_geometry::append_obj_mesh(
        mesh(mesh_geometry::FORMAT_HALF4, {1, 2, 3, -4, 0, 0, 0, 0, 8}, {0, 1, 2, 2, 1, 0, 1}), moved, v, f,
        base));
    // OBJ counts vertices from 1 through the whole file: 1 + 4 + 3 = 8 is the next free number.
    // Index 0 of the second mesh therefore became 5.
    EXPECT_EQ(base, 8u);
    EXPECT_EQ(text(v), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nv 11 2 3\nv 6 0 0\nv 10 0 8\n");
    EXPECT_EQ(text(f), "f 1 2 3\nf 1 3 4\nf 5 6 7\nf 7 6 5\n");
}

TEST_F(ObjExportTest, MeshesWithoutReadablePositionsAreSkippedWithTheirFaces) {
    LogCapture log;
    Allocator &a = memory_globals::default_allocator();
    StringStream v(a), f(a);
    u32 base = 1;
    // Four floats a vertex: a format the export does not read.
    const MeshObject &wide = mesh(3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 1, 2}, 0xabc);
    EXPECT_FALSE(mesh_geometry::append_obj_mesh(wide, IDENTITY, v, f, base));
    const MeshObject &no_cpu = mesh(mesh_geometry::FORMAT_FLOAT3, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2});
    // meshes.back() is the mesh just made, so this must come before another call to mesh(). The
    // stream loses its bytes while its description still counts three vertices.
    meshes.back().geometry->streams[0].data.set_capacity(0);
    EXPECT_FALSE(mesh_geometry::append_obj_mesh(no_cpu, IDENTITY, v, f, base));
    EXPECT_TRUE(mesh_geometry::append_obj_mesh(
        mesh(mesh_geometry::FORMAT_FLOAT3, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}), IDENTITY, v, f, base));
    // The two refused meshes left `base` at 1, or this face would point at vertices that were not
    // written.
    EXPECT_EQ(text(f), "f 1 2 3\n");
    EXPECT_THAT(log.text(), HasSubstr("Unsupported vertex channel type 3 while exporting #ID[00000abc]"));
    EXPECT_THAT(log.text(), HasSubstr("keeps no positions on the CPU"));
}

} // namespace
} // namespace tarrowen::test
