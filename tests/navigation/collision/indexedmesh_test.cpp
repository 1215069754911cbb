/*
 * Follows triangles from loose corners to a welded mesh, then into a blob, and from there back
 * into a mesh or out as OBJ text. AddTriangle stores three new vertices per call, and welding
 * later points the indices at one copy of equal positions. The remaining tests cover a write that
 * stops short, extreme coordinates and blobs whose counts or indices no longer fit their bytes.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/collision/indexedmesh.h"

#include <cfloat>
#include <string>

using namespace Ostra;

namespace {

class IndexedMeshTest : public navtest::BaseSystemTest {
protected:
    // The caller supplies the file so that it can set a write limit first. The text is returned
    // even when the write fails, which lets a test inspect the partial output.
    static std::string Obj(const IndexedMeshBlob &blob, navtest::MemoryFile &file, bool expected = true) {
        EXPECT_EQ(IndexedMeshBlob::WriteObj(blob, &file), expected);
        return std::string(file.bytes.begin(), file.bytes.end());
    }
};

TEST_F(IndexedMeshTest, MergesTheVerticesOfASharedEdge) {
    IndexedMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.AddTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(mesh.GetVertexCount(), 6u);
    mesh.MergeVertices();
    EXPECT_TRUE(mesh.IsWelded());
    ASSERT_EQ(mesh.GetVertexCount(), 4u);
    // Merged vertices are numbered in order of first use: corners 3 and 5 repeat 1 and 2, and the
    // only new position, (1, 1, 0), becomes vertex 3.
    const u32 expected[6] = {0, 1, 2, 1, 3, 2};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(mesh.m_indices[i], expected[i]);
    EXPECT_EQ(mesh.m_vertices[3].y, 1.0f);

    IndexedMesh pair; // two vertices are left alone, even equal ones
    pair.m_vertices.PushBack({1, 2, 3});
    pair.m_vertices.PushBack({1, 2, 3});
    pair.MergeVertices();
    EXPECT_FALSE(pair.IsWelded());
    EXPECT_EQ(pair.GetVertexCount(), 2u);
}

TEST_F(IndexedMeshTest, MergingAGridThroughTableGrowthKeepsEachVertexOnce) {
    IndexedMesh mesh;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) {
            const float fx = float(x), fy = float(y);
            mesh.AddTriangle({fx + 1, fy, 0}, {fx, fy + 1, 0}, {fx, fy, 0});
            mesh.AddTriangle({fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0});
        }
    mesh.MergeVertices();
    ASSERT_EQ(mesh.GetVertexCount(), 21u * 21u);
    for (u32 t = 0; t < mesh.GetTriangleCount(); ++t) {
        const Vec3f &a = mesh.m_vertices[mesh.m_indices[3 * t]];
        const Vec3f &c = mesh.m_vertices[mesh.m_indices[3 * t + 2]];
        // In both triangles of a cell the first corner lies one unit right of the third, so a
        // wrongly remapped index shows up here. Small whole numbers are exact in floats, which
        // makes the equality dependable.
        EXPECT_TRUE(a.x == c.x + 1 || a.y + 1 == c.y) << t;
    }
}

TEST_F(IndexedMeshTest, BlobRoundTripAndObjText) {
    IndexedMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.AddTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    TypedBlobHandler<IndexedMeshBlob> handler;
    const IndexedMeshBlob *blob = mesh.Build(handler);
    ASSERT_NE(blob, nullptr);
    // Build has welded the mesh itself: 16 bytes of header, 6 indices of 4 bytes and 4 vertices of
    // 12 make 88.
    EXPECT_EQ(handler.GetDeepSize(), 16u + 6 * 4 + 4 * 12);
    EXPECT_EQ(blob->m_indices.m_offset, 4); // the indices first, then the vertices
    // Offsets count from each array's own place in the header. The vertices start 24 bytes after
    // the indices, but their entry sits 8 bytes earlier, hence 36 and not 28.
    EXPECT_EQ(blob->m_vertices.m_offset, 4 + 8 + 24);

    IndexedMesh copy;
    ASSERT_TRUE(copy.InitFromBlob(blob, handler.GetDeepSize()));
    EXPECT_EQ(copy.GetVertexCount(), 4u);
    EXPECT_EQ(copy.GetTriangleCount(), 2u);

    navtest::MemoryFile file;
    EXPECT_EQ(Obj(*blob, file), "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
                                "v 0.000000 1.000000 0.000000\nv 1.000000 1.000000 0.000000\n"
                                "# 4 vertices\nf 1 2 3\nf 2 4 3\n# 2 faces\n");
    navtest::MemoryFile cut;
    // The first line takes 29 characters, so 11 of the second fit and the text ends after "v
    // 1.000000 ".
    cut.writeLimit = 40; // the second vertex line is short
    EXPECT_EQ(Obj(*blob, cut, false), std::string("v 0.000000 0.000000 0.000000\nv 1.000000 0.0", 40));
}

TEST_F(IndexedMeshTest, EmptyMeshAndHugeCoordinatesWriteWholeLines) {
    IndexedMesh empty;
    TypedBlobHandler<IndexedMeshBlob> handler;
    const IndexedMeshBlob *blob = empty.Build(handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_vertices.m_offset, 0);
    navtest::MemoryFile file;
    EXPECT_EQ(Obj(*blob, file), "# 0 vertices\n# 0 faces\n");

    IndexedMesh huge;
    huge.AddTriangle({-FLT_MAX, FLT_MAX, -FLT_MAX}, {0, 0, 0}, {1, 1, 1});
    blob = huge.Build(handler);
    navtest::MemoryFile hugeFile;
    const std::string text = Obj(*blob, hugeFile);
    const std::string first = text.substr(0, text.find('\n') + 1);
    // Each huge coordinate prints 39 digits before the point, so the line reaches 145 characters
    // and would be cut by a 128-byte buffer.
    EXPECT_GT(first.size(), 128u);
    EXPECT_EQ(first.rfind("v -3402823466385288598117041834845", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), ".000000\n");
}

TEST_F(IndexedMeshTest, RefusesDamagedBlobs) {
    IndexedMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TypedBlobHandler<IndexedMeshBlob> handler;
    IndexedMeshBlob *blob = mesh.Build(handler);
    const u32 size = handler.GetDeepSize();
    IndexedMesh copy;
    blob->m_indices.GetValues()[1] = 3; // no such vertex
    EXPECT_FALSE(copy.InitFromBlob(blob, size));
    blob->m_indices.GetValues()[1] = 1;
    blob->m_vertices.m_count = 100; // past the bytes
    EXPECT_FALSE(copy.InitFromBlob(blob, size));
    blob->m_vertices.m_count = 3;
    blob->m_indices.m_count = 2; // not a triangle
    EXPECT_FALSE(copy.InitFromBlob(blob, size));
    EXPECT_FALSE(copy.InitFromBlob(blob, 8));
    EXPECT_EQ(copy.GetVertexCount(), 0u);
    blob->m_indices.m_count = 3;
    // With each damaged value restored, the same blob loads, even into a mesh that has refused it
    // before.
    EXPECT_TRUE(copy.InitFromBlob(blob, size));
}

} // namespace
