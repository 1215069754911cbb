// OBJ files as modelling tools write them: normals given, smoothed or flat by smoothing group, faces
// whose fans hold triangles without area, y-up files turned, and the triangles cooked for physics.
#include "game_data/mesh_triangles.h"
#include "pxl/pxl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tarrowen::test {
namespace {

using game_data::MeshTriangles;

// A roof of two faces meeting along the ridge from (0, -1, 1) to (0, 1, 1), sloping down to x = -1
// and x = 1; `statements` go before the faces.
MeshTriangles roof(const std::string &statements, const std::string &faces = "f 1 2 3 4\nf 2 5 6 3\n") {
    return game_data::parse_obj_mesh("meshes/roof.obj", "v -1 -1 0\nv 0 -1 1\nv 0 1 1\nv -1 1 0\n"
                                                        "v 1 -1 0\nv 1 1 0\nvn 0 1 0\n" +
                                                            statements + faces);
}

// The normal of the vertex at that position that the face on that side of the ridge uses.
std::array<float, 3> normal_at(const MeshTriangles &m, std::array<float, 3> position, float side) {
    for (const auto &t : m.indices) {
        float x = 0;
        for (u32 v : t)
            x += m.positions[v][0];
        if (x * side <= 0) continue;
        for (u32 v : t)
            if (m.positions[v] == position) return m.normals[v];
    }
    ADD_FAILURE() << "no corner at that position on that side";
    return {};
}

TEST(ObjMeshTest, CornersAreLitByTheirSmoothingGroupOrTheirOwnNormals) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char *statements, *faces;
        std::array<float, 3> left_ridge, right_ridge;
    } cases[] = {
        // No statement: smooth, the ridge's normal straight up from both faces.
        {"", "f 1 2 3 4\nf 2 5 6 3\n", {0, 0, 1}, {0, 0, 1}},
        {"s 1\n", "f 1 2 3 4\nf 2 5 6 3\n", {0, 0, 1}, {0, 0, 1}},
        // Flat: each face's own.
        {"s off\n", "f 1 2 3 4\nf 2 5 6 3\n", {-h, 0, h}, {h, 0, h}},
        {"s 0\n", "f 1 2 3 4\nf 2 5 6 3\n", {-h, 0, h}, {h, 0, h}},
        // Two groups do not smooth each other.
        {"s 1\n", "f 1 2 3 4\ns 2\nf 2 5 6 3\n", {-h, 0, h}, {h, 0, h}},
        // Given normals win, at length 1.
        {"vn 0 0 3\n", "f 1//2 2//2 3//2 4//2\nf 2 5 6 3\n", {0, 0, 1}, {h, 0, h}},
        {"", "f 1//1 2//1 3//1 4//1\ns off\nf 2 5 6 3\n", {0, 1, 0}, {h, 0, h}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.statements) + c.faces);
        const MeshTriangles m = roof(c.statements, c.faces);
        ASSERT_EQ(m.indices.size(), 4u);
        for (const auto &[side, want] : {std::pair{-1.0f, c.left_ridge}, {1.0f, c.right_ridge}}) {
            const std::array<float, 3> got = normal_at(m, {0, -1, 1}, side);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-5f) << side << " " << k;
        }
    }
}

TEST(ObjMeshTest, TrianglesWithoutAreaAreLeftOutAndTheRestOfTheirFaceKept) {
    // Line 6: a face whose first corners lie on one line (the fan's first triangle has no area);
    // line 7: a face all of whose corners do.
    const MeshTriangles m = game_data::parse_obj_mesh(
        "meshes/strip.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 3 4 5\nf 1 2 3\n");
    EXPECT_EQ(m.indices.size(), 2u);
    EXPECT_EQ(m.lines_without_area, (std::vector<u32>{6, 7}));
    EXPECT_THROW(game_data::parse_obj_mesh("meshes/strip.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"),
                 game_data::SourceError);
}

TEST(ObjMeshTest, AYUpMeshTurnsItsUpToZAndKeepsItsFront) {
    MeshTriangles m =
        game_data::parse_obj_mesh("meshes/up.obj", "v 0 0 0\nv 1 0 0\nv 0 0 -1\nf 1 2 3\n"); // faces +y
    game_data::turn_y_up_to_z_up(m);
    const std::array<float, 3> n = game_data::triangle_normal(m, m.indices[0]);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
    EXPECT_GT(n[2], 0);
    EXPECT_NEAR(m.normals[0][2], 1, 1e-6f);
    EXPECT_EQ(m.positions[2], (std::array<float, 3>{0, 1, 0}));
}

TEST(ObjMeshTest, AScaledMeshStretchesItsPositionsAndKeepsItsNormalsAtRightAnglesToItsFaces) {
    // A slope rising along x: stretched twice along x, it rises half as steeply.
    MeshTriangles m =
        game_data::parse_obj_mesh("meshes/slope.obj", "v 0 0 0\nv 1 0 1\nv 0 1 0\nvn -0.7071068 0 0.7071068\n"
                                                      "f 1//1 2//1 3//1\n");
    game_data::scale_mesh(m, {2, 1, 1});
    EXPECT_EQ(m.positions[1], (std::array<float, 3>{2, 0, 1}));
    std::array<float, 3> face = game_data::triangle_normal(m, m.indices[0]);
    game_data::normalise(face);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(m.normals[0][k], face[k], 1e-6f) << k;
}

class Quiet : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char *, const char *, int) override {}
};
class Heap : public physx::PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override { std::free(p); }
};

// The cooked mesh welds corners that share a position: the roof's two flat faces, split for their
// normals, are one surface of six points to the physics layer.
TEST(ObjMeshTest, TheCookedTrianglesAreOneWeldedSurfaceThePhysicsLayerReads) {
    Heap heap;
    Quiet quiet;
    physx::PxFoundation *foundation = PxCreateFoundation(physx::PX_FOUNDATION_VERSION, heap, quiet);
    ASSERT_NE(foundation, nullptr);
    physx::PxPhysics *physics =
        PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    const MeshTriangles m = roof("s off\n");
    const std::vector<u8> cooked = game_data::cooked_triangle_mesh(m);
    physx::PxDefaultMemoryInputData in(cooked.data(), u32(cooked.size()));
    physx::PxTriangleMesh *mesh = physics->createTriangleMesh(in);
    EXPECT_NE(mesh, nullptr);
    if (mesh) {
        EXPECT_EQ(mesh->getNbVertices(), 6u);
        EXPECT_EQ(mesh->getNbTriangles(), 4u);
        mesh->release();
    }
    physics->release();
    foundation->release();
}

} // namespace
} // namespace tarrowen::test
