// Meshes for the ray query tests: a database with the test mesh's metrics whose meshes are made
// active and linked as a test builds them.
#pragma once

#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"

#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <vector>

namespace navtest {

// One pixel of the test meshes in world units (128 coordinates of 0.01).
constexpr float Px = 1.28f;

inline Ostra::Vec3f At(float px, float py, float z = 0.0f) {
    return Ostra::Vec3f{px * Px, py * Px, z};
}

inline std::vector<Ostra::u32> TriangleIndices(const Ostra::QueryDynamicOutput *output) {
    std::vector<Ostra::u32> out;
    for (Ostra::u32 i = 0; output && i < output->m_triangles.GetCount(); ++i)
        out.push_back(output->m_triangles[i].GetTriangleIndex());
    return out;
}

class RayMeshTest : public DatabaseTest {
protected:
    RayMeshTest() : DatabaseTest(true) {}

    void Activate(const TestMesh &mesh) {
        images.push_back(mesh.Build());
        ASSERT_NE(InsertActiveElement(*database, images.back()), nullptr);
        LinkActiveFloors(*database);
    }
    // A floor of one square over the whole cell: triangle 0 below the diagonal, 1 above it.
    TestFloor &SquareCell(TestMesh &mesh, Ostra::i32 x = 0, Ostra::i32 y = 0) {
        TestFloor &f = mesh.AddFloor(x, y);
        f.AddSquare(0, 0, 32, 32);
        return f;
    }
    // Square cells 0 .. n - 1 in a row, cell x carrying the NavTag word tags[x].
    void TaggedRow(const std::vector<Ostra::u32> &tags) {
        TestMesh mesh;
        for (Ostra::u32 x = 0; x < tags.size(); ++x)
            SquareCell(mesh, Ostra::i32(x)).navTags = {{tags[x]}};
        Activate(mesh);
    }
    // Cells 0 .. count - 1 in a row, each a strip of 32 squares one pixel wide and four high.
    void StripCells(TestMesh &mesh, Ostra::i32 count) {
        for (Ostra::i32 cell = 0; cell < count; ++cell) {
            TestFloor &strip = mesh.AddFloor(cell, 0);
            for (int x = 0; x < 32; ++x)
                strip.AddSquare(x, 0, x + 1, 4);
        }
    }

    std::vector<BlobImage> images;
};

} // namespace navtest
