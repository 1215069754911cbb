/*
 * Checks mesh, height field and batch queries on layouts small enough to work out by hand: a strip
 * of ten triangles, a 3 x 3 sample field and three boxes in a row. The MeshQuery fixture builds
 * the strip as serialized bytes and loads it through physics; its tests then compare hit counts,
 * face numbers and distances with values that follow from the layout. The other two tests use the
 * plain PxlTest fixture, and they release the height field and the batch themselves because the
 * base TearDown expects no blocks left.
 */
#include "pxl_test_kit.h"

#include "support/pxl_mesh_writer.h"

#include <cmath>

using namespace pxl_test;

namespace {

class MeshQuery : public PxlTest {
protected:
    // The base SetUp has to run first, since it creates the physics object that loads the mesh.
    void SetUp() override {
        PxlTest::SetUp();
        // A strip of 5 unit quads along x in the z = 0 plane, 10 triangles facing +z.
        std::vector<pxl_mesh_writer::Vec3> vertices;
        std::vector<uint32_t> indices;
        for (int i = 0; i <= 5; ++i) {
            vertices.push_back({float(i), 0, 0});
            vertices.push_back({float(i), 1, 0});
        }
        // Quad q becomes triangles 2q and 2q + 1. Vertices alternate between y = 0 and y = 1, so
        // quad 1 has a = 2, b = 3, c = 4, d = 5 and gives (2, 4, 5) and (2, 5, 3), both
        // counterclockwise seen from +z.
        for (uint32_t q = 0; q < 5; ++q) {
            const uint32_t a = 2 * q, b = a + 1, c = a + 2, d = a + 3;
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
        const std::vector<uint8_t> bytes = pxl_mesh_writer::triangle_mesh(vertices, indices);
        // The stream reads out of bytes, which must stay alive until createTriangleMesh returns.
        PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
        mesh = physics->createTriangleMesh(in);
        ASSERT_NE(mesh, nullptr);
    }
    void TearDown() override {
        // The mesh goes first because the base TearDown releases physics and then checks for live
        // allocations.
        mesh->release();
        PxlTest::TearDown();
    }
    PxTriangleMesh *mesh = nullptr;
};

TEST_F(MeshQuery, OverlapsStayInTheCallersBufferAndSayWhenMoreExist) {
    const PxTriangleMeshGeometry strip(mesh);
    const PxBoxGeometry cover(3, 1, 0.5f);
    const PxTransform over(PxVec3(2.5f, 0.5f, 0));
    PxU32 results[4] = {99, 99, 99, 99};
    bool overflow = false;
    // The box spans x from -0.5 to 5.5 and so meets all ten triangles, but only four fit in the
    // buffer.
    EXPECT_EQ(PxMeshQuery::findOverlapTriangleMesh(cover, over, strip, PxTransform(PxIdentity), results, 4, 0,
                                                   overflow),
              4u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(results[3], 3u);
    // The 8 is the number of hits to skip. As every triangle overlaps, the hits left are triangles
    // 8 and 9; both fit, so overflow has to return to false.
    EXPECT_EQ(PxMeshQuery::findOverlapTriangleMesh(cover, over, strip, PxTransform(PxIdentity), results, 4, 8,
                                                   overflow),
              2u);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(results[0], 8u);
    EXPECT_EQ(results[1], 9u);

    // A small sphere over the second quad only, and a box turned off the plane.
    const PxU32 n =
        PxMeshQuery::findOverlapTriangleMesh(PxSphereGeometry(0.1f), PxTransform(PxVec3(1.5f, 0.5f, 0.05f)),
                                             strip, PxTransform(PxIdentity), results, 4, 0, overflow);
    ASSERT_GE(n, 1u);
    // The sphere's centre is right above the diagonal shared by triangles 2 and 3, so either one
    // may come first.
    EXPECT_TRUE(results[0] == 2u || results[0] == 3u);
    // Raised to z = 0.6, the box has its lower face at 0.1, just clear of the strip.
    EXPECT_EQ(PxMeshQuery::findOverlapTriangleMesh(cover, PxTransform(PxVec3(2.5f, 0.5f, 0.6f)), strip,
                                                   PxTransform(PxIdentity), results, 4, 0, overflow),
              0u);

    EXPECT_EQ(PxMeshQuery::findOverlapTriangleMesh(cover, PxTransform(PxVec3(NAN, 0, 0)), strip,
                                                   PxTransform(PxIdentity), results, 4, 0, overflow),
              0u);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "findOverlapTriangleMesh"));
}

TEST_F(MeshQuery, TrianglesComeOutInWorldSpaceAndSweepFromTheFront) {
    const PxTriangleMeshGeometry scaled(mesh, PxMeshScale(PxVec3(2, 3, 1), PxQuat()));
    const PxTransform pose(PxVec3(10, 0, 0));
    PxTriangle t;
    PxU32 indices[3];
    // Triangle 1 is (0, 3, 1). Vertex 3 at (1, 1, 0) is scaled to (2, 3, 0) and then moved to (12,
    // 3, 0); applying the pose before the scale would give x = 22.
    PxMeshQuery::getTriangle(scaled, pose, 1, t, indices);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 3u);
    EXPECT_EQ(t.verts[1], PxVec3(12, 3, 0));

    PxTriangle strip[10];
    for (PxU32 i = 0; i < 10; ++i)
        PxMeshQuery::getTriangle(PxTriangleMeshGeometry(mesh), PxTransform(PxIdentity), i, strip[i]);
    PxSweepHit hit;
    // The hint names a triangle of another quad, away from the sphere's path; the hit must still
    // be the true one, face 2 or 3.
    const PxU32 hint = 7;
    ASSERT_TRUE(PxMeshQuery::sweep(PxVec3(0, 0, -1), 10, PxSphereGeometry(0.25f),
                                   PxTransform(PxVec3(1.5f, 0.5f, 5)), 10, strip, hit,
                                   PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), &hint));
    // The sphere stops when its surface touches the plane: 5 - 0.25 = 4.75.
    EXPECT_NEAR(hit.distance, 4.75f, 2e-3f);
    EXPECT_TRUE(hit.faceIndex == 2u || hit.faceIndex == 3u);
    // From below the faces turn away: only a double-sided sweep hits.
    EXPECT_FALSE(PxMeshQuery::sweep(PxVec3(0, 0, 1), 10, PxSphereGeometry(0.25f),
                                    PxTransform(PxVec3(1.5f, 0.5f, -5)), 10, strip, hit));
    EXPECT_TRUE(PxMeshQuery::sweep(PxVec3(0, 0, 1), 10, PxSphereGeometry(0.25f),
                                   PxTransform(PxVec3(1.5f, 0.5f, -5)), 10, strip, hit,
                                   PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), nullptr, 0, true));
}

TEST_F(PxlTest, HeightFieldFacesHaveTheirSamplesMaterials) {
    // 3 x 3 flat samples; the cell (1, 1) takes materials 5 and 6.
    std::vector<uint8_t> samples = pxl_mesh_writer::height_samples({0, 0, 0, 0, 0, 0, 0, 0, 0});
    // A sample takes four bytes, with its two materials in bytes 2 and 3. Cell (1, 1) belongs to
    // sample 1 * 3 + 1 = 4.
    samples[4 * 4 + 2] = 5;
    samples[4 * 4 + 3] = 6;
    PxHeightFieldDesc desc;
    desc.nbRows = desc.nbColumns = 3;
    desc.samples.data = samples.data();
    desc.samples.stride = 4;
    desc.samplesByteSize = PxU32(samples.size());
    PxHeightField *field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    const PxHeightFieldGeometry g(field, 0, 1, 1, 1);
    PxU32 faces[8];
    // Starts as true so that the check below proves the query clears it.
    bool overflow = true;
    // A small box over the far corner of cell (1, 1): its second triangle.
    const PxU32 n = PxMeshQuery::findOverlapHeightField(PxBoxGeometry(0.1f, 0.1f, 0.1f),
                                                        PxTransform(PxVec3(1.8f, 0, 1.8f)), g,
                                                        PxTransform(PxIdentity), faces, 8, 0, overflow);
    ASSERT_EQ(n, 1u);
    EXPECT_FALSE(overflow);
    // Counted row by row, the 2 x 2 cells make (1, 1) cell 3, which has triangles 6 and 7.
    EXPECT_EQ(faces[0], 7u);
    EXPECT_EQ(field->getTriangleMaterialIndex(7), 6u);
    EXPECT_EQ(field->getTriangleMaterialIndex(6), 5u);

    PxRaycastHit hit;
    // The ray meets the cell at offset (0.2, 0.3), on the other side of the diagonal from the box
    // at (0.8, 0.8), so it gets triangle 6 where the box got 7.
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(1.2f, 5, 1.3f), PxVec3(0, -1, 0), g, PxTransform(PxIdentity),
                                       10, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), 1, &hit),
              1u);
    EXPECT_EQ(hit.faceIndex, 6u);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    field->release();
}

// Rays are blocked by shapes whose query word 0 is 2 and pass shapes whose word is 1.
PxQueryHitType::Enum word_filter(PxFilterData, PxFilterData object, const void *, PxU32, PxHitFlags &) {
    // Any word other than 1 blocks, zero included; the query's own filter data is ignored.
    return object.word0 == 1 ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

TEST_F(PxlTest, BatchRaycastsGiveTheClosestBlockPerRay) {
    make_scene();
    for (int i = 1; i <= 3; ++i) {
        PxShape *s = shape(PxBoxGeometry(0.25f, 0.25f, 0.25f));
        s->setQueryFilterData(PxFilterData(i == 1 ? 1 : 2, 0, 0, 0));
        static_with(s, PxTransform(PxVec3(PxReal(i), 0, 0)));
    }
    PxRaycastQueryResult results[2];
    // Room for two raycasts, no sweeps and no overlaps. The results array has one slot per raycast
    // and must outlive execute(), which fills it.
    PxBatchQueryDesc desc(2, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = results;
    desc.preFilterShader = word_filter;
    PxBatchQuery *batch = scene->createBatchQuery(desc);
    int tag = 0;
    batch->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 10, 0, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                   PxQueryFilterData(), &tag);
    batch->raycast(PxVec3(0, 5, 0), PxVec3(1, 0, 0), 10);
    batch->execute();
    // The box at x = 1 lets the ray pass, so the block is the near face of the next one, at 2 -
    // 0.25 = 1.75.
    ASSERT_TRUE(results[0].hasBlock);
    EXPECT_NEAR(results[0].block.distance, 1.75f, 1e-4f);
    EXPECT_EQ(results[0].userData, &tag);
    EXPECT_EQ(results[0].queryStatus, PxBatchQueryStatus::eSUCCESS);
    EXPECT_FALSE(results[1].hasBlock);
    batch->release();
}

} // namespace
