// Cooked meshes and height fields: round trips, the byte layout, refusal of bad data, and collision.
#include "pxl_test_kit.h"

#include "support/pxl_mesh_writer.h"

namespace pxl_test {
namespace {

namespace w = pxl_mesh_writer;

// The cook functions turn a description into bytes and the read functions turn bytes into a mesh,
// so a test can compare or damage the bytes in between. A refused read gives null; a mesh that was
// read belongs to the test, which releases it.
class CookedMesh : public PxlTest {
protected:
    // A 10 x 10 square at z = 0 made of two triangles with materials 7 and 9.
    std::vector<w::Vec3> square = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    // The triangles share the diagonal from 0 to 2 and run counter-clockwise seen from above, so
    // both face +z, the side on which boxes land.
    std::vector<uint32_t> square_indices = {0, 1, 2, 0, 2, 3};
    std::vector<uint16_t> square_materials = {7, 9};

    std::vector<uint8_t> cook_square(bool small, bool materials) {
        PxTriangleMeshDesc desc;
        desc.points.count = 4, desc.points.stride = 12, desc.points.data = square.data();
        // The description stores a bare pointer, so this copy is made outside any branch to stay
        // alive until cooking is done.
        std::vector<uint16_t> small_indices(square_indices.begin(), square_indices.end());
        desc.triangles.count = 2;
        // The stride covers a whole triangle, three indices: 6 bytes with 16-bit and 12 with
        // 32-bit ones. It has to agree with the index flag set below.
        desc.triangles.stride = small ? 6 : 12;
        desc.triangles.data = small ? static_cast<const void *>(small_indices.data()) : square_indices.data();
        if (small) desc.flags = PxTriangleMeshFlags(PxMeshFlag::e16_BIT_INDICES);
        if (materials) desc.materialIndices.stride = 2, desc.materialIndices.data = square_materials.data();
        PxDefaultMemoryOutputStream out;
        // A non-fatal check, because the fatal kind returns without a value and cannot be used in
        // a function that returns bytes.
        EXPECT_TRUE(cooking->cookTriangleMesh(desc, out));
        // The stream owns its buffer and ends with this function, so the bytes are copied out.
        return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
    }

    PxTriangleMesh *read_triangles(const std::vector<uint8_t> &bytes) {
        PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
        return physics->createTriangleMesh(in);
    }
    PxConvexMesh *read_convex(const std::vector<uint8_t> &bytes) {
        PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
        return physics->createConvexMesh(in);
    }

    std::vector<uint8_t> cook_cube(float half) {
        std::vector<PxVec3> points;
        // Bits 0, 1 and 2 of i choose the signs of x, y and z: i = 5 is binary 101 and gives
        // (half, -half, half).
        for (int i = 0; i < 8; ++i)
            points.push_back(PxVec3(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half));
        points.push_back(PxVec3(0, 0, 0)); // inside: not part of the hull
        PxConvexMeshDesc desc;
        desc.points.count = PxU32(points.size()), desc.points.stride = 12, desc.points.data = points.data();
        // The description has points but no polygons, so cooking has to be told to work out the
        // hull itself.
        desc.flags = PxConvexFlags(PxConvexFlag::eCOMPUTE_CONVEX);
        PxDefaultMemoryOutputStream out;
        EXPECT_TRUE(cooking->cookConvexMesh(desc, out));
        return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
    }
};

TEST_F(CookedMesh, CookingWritesTheDocumentedLayout) {
    for (bool small : {false, true}) {
        // Cooking is compared byte for byte with a separate writer, so the layout itself is pinned
        // down and not just that cooking and reading agree.
        EXPECT_EQ(cook_square(small, true),
                  w::triangle_mesh(square, square_indices, square_materials, small));
        EXPECT_EQ(cook_square(small, false), w::triangle_mesh(square, square_indices, {}, small));
    }
    // Header, 4 vertices, 6 16-bit indices, 2 materials: 20 + 48 + 12 + 4 bytes.
    EXPECT_EQ(cook_square(true, true).size(), 84u);
}

TEST_F(CookedMesh, TriangleRoundTripKeepsTrianglesAndMaterials) {
    for (bool small : {false, true}) {
        PxTriangleMesh *mesh = read_triangles(cook_square(small, true));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNbVertices(), 4u);
        ASSERT_EQ(mesh->getNbTriangles(), 2u);
        EXPECT_EQ(bool(mesh->getTriangleMeshFlags() & PxMeshFlag::e16_BIT_INDICES), small);
        for (PxU32 i = 0; i < 6; ++i) {
            // getTriangles() returns an untyped pointer whose element width depends on the flag
            // checked above; reading it with the wrong width would mix up neighbouring indices.
            PxU32 index = small ? static_cast<const PxU16 *>(mesh->getTriangles())[i]
                                : static_cast<const PxU32 *>(mesh->getTriangles())[i];
            EXPECT_EQ(index, square_indices[i]);
        }
        // Vertex 2 is the corner (5, 5, 0).
        EXPECT_EQ(mesh->getVertices()[2].y, 5.0f);
        EXPECT_EQ(mesh->getTriangleMaterialIndex(0), 7);
        EXPECT_EQ(mesh->getTriangleMaterialIndex(1), 9);
        mesh->release();
    }
}

TEST_F(CookedMesh, ConvexHullOfACube) {
    PxConvexMesh *mesh = read_convex(cook_cube(0.5f));
    ASSERT_NE(mesh, nullptr);
    // Nine points went in; the one at the centre must be gone.
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    // Six squares, not twelve triangles: faces in one plane have to be merged into one polygon.
    ASSERT_EQ(mesh->getNbPolygons(), 6u);
    for (PxU32 p = 0; p < 6; ++p) {
        PxHullPolygon poly;
        ASSERT_TRUE(mesh->getPolygonData(p, poly));
        EXPECT_EQ(poly.mNbVerts, 4);
        EXPECT_NEAR(poly.mPlane[3], -0.5f, 1e-5f); // outward normals, half a unit from the centre
        for (PxU32 k = 0; k < poly.mNbVerts; ++k) {
            // A polygon holds a start and a count into the shared index buffer, and the entries
            // there number the vertices.
            PxVec3 v = mesh->getVertices()[mesh->getIndexBuffer()[poly.mIndexBase + k]];
            // A corner lies on its plane when normal · v + d is 0; on the +x face that is 0.5 -
            // 0.5.
            EXPECT_NEAR(v.dot(PxVec3(poly.mPlane[0], poly.mPlane[1], poly.mPlane[2])) + poly.mPlane[3], 0,
                        1e-5f);
        }
    }
    PxHullPolygon none;
    // Valid polygons are 0 to 5, so 6 is the first one past the end.
    EXPECT_FALSE(mesh->getPolygonData(6, none));
    mesh->release();
}

TEST_F(CookedMesh, EveryTruncatedCopyIsRefused) {
    std::vector<uint8_t> triangles = cook_square(true, true), convex = cook_cube(1);
    // Tries each length from 0 up to one byte short of the full data, which puts a cut inside
    // every field as well as between fields.
    for (size_t n = 0; n < triangles.size(); ++n) {
        std::vector<uint8_t> cut(triangles.begin(), triangles.begin() + n);
        EXPECT_EQ(read_triangles(cut), nullptr) << n;
    }
    for (size_t n = 0; n < convex.size(); ++n) {
        std::vector<uint8_t> cut(convex.begin(), convex.begin() + n);
        EXPECT_EQ(read_convex(cut), nullptr) << n;
    }
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh: the data ends early"));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "createConvexMesh: the data ends early"));
}

TEST_F(CookedMesh, BadDataIsRefusedWithItsReason) {
    // Takes the bytes by value, so the good data stays whole for the next case, and overwrites
    // four bytes at the offset. In the triangle header those are magic at 0, version at 4, flags
    // at 8, vertex count at 12 and triangle count at 16.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    std::vector<uint8_t> good = w::triangle_mesh(square, square_indices);
    std::vector<w::Vec3> tetra = w::tetrahedron_points();
    std::vector<w::Polygon> faces = w::tetrahedron_faces();
    std::vector<uint8_t> hull_indices = w::tetrahedron_indices();
    std::vector<uint8_t> hull = w::tetrahedron();
    // The undamaged hull must load first; otherwise a refusal below would say nothing about the
    // damage.
    PxConvexMesh *sound = read_convex(hull);
    ASSERT_NE(sound, nullptr) << "the hand-written hull itself is sound";
    sound->release();
    // Several cases sit just past a bound: with 4 vertices the valid indices are 0 to 3, so 4 is
    // refused, and a polygon of 3 indices from 10 on needs 13 where the tetrahedron has 12.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool convex;
        const char *reason;
    } cases[] = {
        {"magic", patched(good, 0, 0x12345678), false, "bad magic"},
        {"version", patched(good, 4, 2), false, "unsupported version 2"},
        {"flags", patched(good, 8, 4), false, "unknown flags"},
        {"vertex count past the end", patched(good, 12, 1000), false, "ends early"},
        {"triangle count past the end", patched(good, 16, 0x00FFFFFF), false, "ends early"},
        {"index beyond the vertices", w::triangle_mesh(square, {0, 1, 4}), false,
         "index 4 beyond vertex count 4"},
        {"convex magic", patched(hull, 0, 0x544C5850), true, "bad magic"},
        {"polygon count past the end", patched(patched(hull, 12, 0x40000), 16, 0xC0000), true, "ends early"},
        {"polygon past the indices",
         w::convex_mesh(tetra, {faces[0], faces[1], faces[2], {{0, 0, 1, 0}, 3, 10}}, hull_indices), true,
         "polygon 3 runs past"},
        {"hull index beyond the vertices", w::convex_mesh(tetra, faces, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 9}),
         true, "index 9 beyond vertex count 4"},
    };
    for (const Case &c : cases) {
        errors.entries.clear();
        // Reset so that the peak belongs to this read alone. Reserving 0x00FFFFFF triangles of 12
        // bytes up front would ask for about 201 million bytes, far above the limit checked below.
        allocator.largest = 0;
        if (c.convex) {
            EXPECT_EQ(read_convex(c.bytes), nullptr) << c.name;
        } else
            EXPECT_EQ(read_triangles(c.bytes), nullptr) << c.name;
        EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, c.reason)) << c.name;
        // Made-up counts must not turn into large blocks before the data is there.
        EXPECT_LE(allocator.largest, 65536u) << c.name;
    }
}

TEST_F(CookedMesh, HeightFieldSamplesAreBoundedByTheirSize) {
    std::vector<uint8_t> samples = w::height_samples({0, 1, 2, 3, 4, 5}, 3); // 2 rows x 3 columns
    PxHeightFieldDesc desc;
    desc.nbRows = 2, desc.nbColumns = 3;
    desc.samples.data = samples.data(), desc.samples.stride = 4;
    desc.samplesByteSize = PxU32(samples.size());
    PxHeightField *field = cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 2u);
    EXPECT_EQ(field->getNbColumns(), 3u);
    // Samples are stored row by row, so row 1, column 2 is number 1 * 3 + 2 = 5, whose height is
    // also 5.
    EXPECT_EQ(field->getSample(1, 2).height, 5);
    EXPECT_EQ(field->getSample(1, 0).materialIndex0, 3);
    // Half way between rows 0 and 1 in column 1: the mean of 1 and 4.
    EXPECT_EQ(field->getHeight(0.5f, 1.0f), 2.5f);
    field->release();
    // Six samples of 4 bytes need 24; 23 is one byte short and 0 gives no data at all.
    for (PxU32 size : {PxU32(samples.size() - 1), 0u}) {
        desc.samplesByteSize = size;
        EXPECT_EQ(cooking->createHeightField(desc, physics->getPhysicsInsertionCallback()), nullptr) << size;
    }
    // The right size is put back so that the dimensions are what is wrong in the next call.
    desc.samplesByteSize = PxU32(samples.size());
    // 0x10000 * 0x10001 is 0x100010000, which would wrap to 65536 in 32 bits.
    desc.nbRows = 0x10000, desc.nbColumns = 0x10001; // the product overflows 32 bits
    EXPECT_EQ(cooking->createHeightField(desc, physics->getPhysicsInsertionCallback()), nullptr);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "createHeightField: invalid description"));
}

// New samples go where they are placed, clipped to the field; the bounds grow, or are taken again.
TEST_F(CookedMesh, ModifiedSamplesReplaceTheirRegionOnly) {
    std::vector<uint8_t> samples = w::height_samples({0, 1, 2, 3, 4, 5}, 3); // 2 rows x 3 columns
    PxHeightFieldDesc desc;
    desc.nbRows = 2, desc.nbColumns = 3;
    desc.samples.data = samples.data(), desc.samples.stride = 4;
    desc.samplesByteSize = PxU32(samples.size());
    PxHeightField *field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    std::vector<uint8_t> patch = w::height_samples({-7, 9, 2, 6}); // 2 x 2, one column past the field
    PxHeightFieldDesc sub;
    sub.nbRows = 2, sub.nbColumns = 2;
    sub.samples.data = patch.data(), sub.samples.stride = 4;
    sub.samplesByteSize = PxU32(patch.size());
    // The column comes before the row. Patch column 0 (-7 and 2) lands in field column 2, while 9
    // and 6 would fall in column 3 and are dropped.
    ASSERT_TRUE(field->modifySamples(2, 0, sub, false));
    const int16_t expected[2][3] = {{0, 1, -7}, {3, 4, 2}};
    for (PxU32 r = 0; r < 2; ++r)
        for (PxU32 c = 0; c < 3; ++c) {
            EXPECT_EQ(field->getSample(r, c).height, expected[r][c]) << r << c;
            // The collision heights are kept column by column, unlike the samples: row 1, column 2
            // is at 2 * 2 + 1 = 5.
            EXPECT_EQ(field->collisionHeights()[c * 2 + r], expected[r][c]) << r << c;
        }
    EXPECT_EQ(field->minHeight(), -7);
    EXPECT_EQ(field->maxHeight(), 5); // the 5 went, but without shrinking the bound stays
    std::vector<uint8_t> flat = w::height_samples({1, 1, 1, 1, 1, 1});
    desc.samples.data = flat.data();
    // This patch covers the whole field and asks for shrinking, so the bounds are taken again from
    // the samples and -7 and 5 disappear.
    ASSERT_TRUE(field->modifySamples(0, 0, desc, true));
    EXPECT_EQ(field->minHeight(), 1);
    EXPECT_EQ(field->maxHeight(), 1);
    // A 2 x 2 patch needs 16 bytes, so 3 must be refused.
    sub.samplesByteSize = 3;
    EXPECT_FALSE(field->modifySamples(0, 0, sub, true));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "modifySamples: invalid description"));
    // Had the refused patch been written, -7 would be here; a failed call leaves the samples as
    // they were.
    EXPECT_EQ(field->getSample(0, 0).height, 1);
    field->release();
}

// Boxes dropped onto each ground shape come to rest on its surface at z = 1, where they landed.
TEST_F(CookedMesh, BoxesRestOnMeshesAndHeightFields) {
    make_scene();
    PxTriangleMesh *floor = read_triangles(w::triangle_mesh(square, square_indices));
    // Height field rows along the actor's x, columns along z, heights along y: turn y up onto z.
    std::vector<uint8_t> samples = w::height_samples(std::vector<int16_t>(11 * 11, 20));
    PxHeightFieldDesc desc;
    // 11 samples along a side make 10 cells.
    desc.nbRows = 11, desc.nbColumns = 11;
    desc.samples.data = samples.data(), desc.samples.stride = 4;
    desc.samplesByteSize = PxU32(samples.size());
    PxHeightField *field = physics->createHeightField(desc);
    ASSERT_TRUE(floor && field);
    // A quarter turn about x takes y to z and z to -y, which is why the columns run towards
    // negative y.
    PxQuat y_up(3.14159265f / 2, PxVec3(1, 0, 0));
    static_with(shape(PxTriangleMeshGeometry(floor, PxMeshScale(PxVec3(1, 1, 1), PxQuat()))),
                PxTransform(PxVec3(0, 0, 1)));
    // 20 height units of 0.05 lift the field 1 m; 10 x 10 cells of 1 m span x 20..30 and y -10..0.
    static_with(shape(PxHeightFieldGeometry(field, 0, 0.05f, 1, 1)), PxTransform(PxVec3(20, 0, 0), y_up));
    // The shapes hold their own references, so the meshes live on in the scene after the test
    // gives up its own.
    floor->release(), field->release();
    struct Drop {
        const char *on;
        PxVec3 at;
        PxRigidDynamic *box;
    } drops[] = {{"triangle mesh", PxVec3(0, 0, 3), nullptr}, {"height field", PxVec3(25, -5, 3), nullptr}};
    for (Drop &d : drops)
        d.box = dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(d.at));
    step(120);
    for (const Drop &d : drops) {
        PxVec3 p = d.box->getGlobalPose().p;
        // The surface at 1 plus the box's half height of 0.5.
        EXPECT_NEAR(p.z, 1.5f, 0.03f) << d.on;
        // Staying near the starting x and y rules out a box that was pushed aside by an inner edge
        // or slid away.
        EXPECT_NEAR(p.x, d.at.x, 0.05f) << d.on;
        EXPECT_NEAR(p.y, d.at.y, 0.05f) << d.on;
    }
}

TEST_F(CookedMesh, MirroredConvexScaleStaysSolid) {
    make_scene();
    ground();
    PxConvexMesh *cube = read_convex(cook_cube(0.5f));
    PxRigidDynamic *box =
        dynamic_with(shape(PxConvexMeshGeometry(cube, PxMeshScale(PxVec3(-2, -2, -2), PxQuat()))),
                     PxTransform(PxVec3(0, 0, 2)));
    cube->release();
    step(120);
    // With a half extent of 1 the centre rests 1 above the ground; a hull that had lost its
    // solidity would sink or fall through.
    EXPECT_NEAR(box->getGlobalPose().p.z, 1.0f, 0.03f);
}

} // namespace
} // namespace pxl_test
