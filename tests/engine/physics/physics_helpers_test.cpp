/*
 * Checks the small conversions between engine and PhysX: error reports to log lines, combine modes
 * to PhysX enumerators, and matrices to transforms and back. Log lines and fatal errors are caught
 * by capture objects and compared as text. The matrices hold the axes in their first three rows
 * and the translation in the fourth, and the expected quaternions are worked out by hand.
 */
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_error_callback.h"

#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "support/crash_capture.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using physx::PxErrorCode;
using testing::HasSubstr;

namespace {

class PhysicsHelpersTest : public WithGlobalAllocators {};

// The physics layer's reports become at most one line on "Physx", with the level and prefix the
// message and code call for.
TEST_F(PhysicsHelpersTest, ErrorReportsAreFilteredAndLeveled) {
    struct Case {
        u32 code;
        const char *message;
        const char *line; // without time stamp; empty when dropped
    };
    // For a plain message the code alone picks the level and the bracketed name. Some messages are
    // recognised by their text and go another way: the raycast one with code 4 is dropped, while
    // the sweep one with the same code becomes a warning without a bracketed name. Codes are
    // matched as whole values, not as bit masks, so 3 is an unknown error and not 1 and 2
    // together.
    const Case cases[] = {
        {4, "PxScene::raycast(): maxDist is negative.", ""},
        {32,
         "x Cloth complexity in scene is too high to be simulated in real time for 10 consecutive frames.",
         ""},
        {16, "Dropping contacts in solver because we exceeded limit of 32 friction patches.",
         "[Physx] PhysX: Dropping contacts in solver because we exceeded limit of 32 friction patches. f.cpp "
         "7\n"},
        {8,
         "Adjacencies::CreateDatabase: can't work on non-manifold meshes. Try to use the "
         "PxConvexFlag::eINFLATE_CONVEX flag. (see PxToolkit::createConvexMeshSafe)",
         "warning: [Physx] PhysX: [invalid operation] Adjacencies::CreateDatabase: can't work on "
         "non-manifold "
         "meshes. Try to use the PxConvexFlag::eINFLATE_CONVEX flag. (see PxToolkit::createConvexMeshSafe) "
         "f.cpp "
         "7\n"},
        {8, "other", "error:   [Physx] PhysX: [invalid operation] other f.cpp 7\n"},
        {16, "no room", "error:   [Physx] PhysX: [out of memory] no room f.cpp 7\n"},
        {128, "slow", "warning: [Physx] PhysX: [performance warning] slow f.cpp 7\n"},
        {4, "bad", "error:   [Physx] PhysX: [invalid parameter] bad f.cpp 7\n"},
        {4, "PxScene::sweep(): sweep distance must be >=0 or >0 with eASSUME_NO_INITIAL_OVERLAP.",
         "warning: [Physx] PhysX: PxScene::sweep(): sweep distance must be >=0 or >0 with "
         "eASSUME_NO_INITIAL_OVERLAP. f.cpp 7\n"},
        {32,
         "Gu::ConvexMesh::loadConvexHull: convex hull init failed! Try to use the "
         "PxConvexFlag::eINFLATE_CONVEX "
         "flag. (see PxToolkit::createConvexMeshSafe)",
         "warning: [Physx] PhysX [internal error]: Gu::ConvexMesh::loadConvexHull: convex hull init failed! "
         "Try to "
         "use the PxConvexFlag::eINFLATE_CONVEX flag. (see PxToolkit::createConvexMeshSafe) f.cpp 7\n"},
        {32, "broken", "error:   [Physx] PhysX: [internal error] broken f.cpp 7\n"},
        {1, "note", "[Physx] PhysX: note f.cpp 7\n"},
        {2, "hm", "warning: [Physx] PhysX: hm f.cpp 7\n"},
        {64, "stop", "error:   [Physx] PhysX: [abort] stop f.cpp 7\n"},
        {0, "zero", "error:   [Physx] PhysX: [unknown error] zero f.cpp 7\n"},
        {3, "three", "error:   [Physx] PhysX: [unknown error] three f.cpp 7\n"},
    };
    PhysxErrorCallback callback;
    for (const Case &c : cases) {
        LogCapture log;
        callback.reportError(PxErrorCode::Enum(c.code), c.message, "f.cpp", 7);
        // Joining the writes makes an extra line fail the comparison and leaves an empty string
        // for a dropped report.
        std::string all;
        for (const std::string &w : log.writes)
            all += without_time_stamp(w);
        EXPECT_EQ(all, c.line) << c.code << " " << c.message;
    }
}

TEST_F(PhysicsHelpersTest, CombineModesMapInOrderAndOthersAreFatal) {
    const physx::PxCombineMode::Enum expected[] = {physx::PxCombineMode::eAVERAGE, physx::PxCombineMode::eMIN,
                                                   physx::PxCombineMode::eMULTIPLY,
                                                   physx::PxCombineMode::eMAX};
    for (u32 mode = 0; mode < 4; ++mode)
        EXPECT_EQ(pxcombinemode(mode), expected[mode]);
    CrashCapture crash;
    // 4 is the first mode past the valid ones. The fatal error is raised inside the capture so
    // that the test can go on and read the report.
    crash.exit_code_of([] { pxcombinemode(4); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Unsupported material property combine mode."));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/engine/physics/physx/physics_world_internal"));
}

// Compares the components as they stand. q and -q are the same rotation but would not both match,
// so the tests also fix the sign.
void expect_quat(const physx::PxQuat &q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, 1e-6f);
    EXPECT_NEAR(q.y, y, 1e-6f);
    EXPECT_NEAR(q.z, z, 1e-6f);
    EXPECT_NEAR(q.w, w, 1e-6f);
}

TEST_F(PhysicsHelpersTest, MatrixToTransformRemovesScaleAndMirroring) {
    const float h = sqrtf(0.5f);
    // A quarter turn about z, scaled by 2, 3 and 1.
    const Matrix4x4 turned = {{{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}}};
    // Row 0 sends x to +y and row 1 sends y to -x. Dividing by the lengths 2, 3 and 1 leaves a
    // pure 90 degree turn, whose quaternion is (0, 0, sin 45, cos 45); both values equal h.
    physx::PxTransform t = matrix_to_transform(turned);
    expect_quat(t.q, 0, 0, h, h);
    EXPECT_EQ(t.p, physx::PxVec3(4, 5, 6));

    // The same turn mirrored through its X axis converts as if X were not negated.
    const Matrix4x4 mirrored = {{{0, -2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}}};
    // X cross Y is (0, -2, 0) x (-3, 0, 0) = (0, 0, -6), opposite to Z, so the basis is
    // left-handed. Negating X gives the first matrix again.
    expect_quat(matrix_to_transform(mirrored).q, 0, 0, h, h);

    // An axis too short to normalise gives no rotation; the translation stays.
    const Matrix4x4 flat = {{{0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    // Only the Y row is zero, yet the turn still visible in the X row is dropped too.
    t = matrix_to_transform(flat);
    expect_quat(t.q, 0, 0, 0, 1);
    EXPECT_EQ(t.p, physx::PxVec3(1, 2, 3));
}

TEST_F(PhysicsHelpersTest, TransformToMatrixIgnoresTheQuaternionsLength) {
    const physx::PxQuat unit(0.5f, 0.5f, 0.5f, 0.5f); // a third of a turn about (1, 1, 1)
    const physx::PxTransform a(physx::PxVec3(1, 2, 3), unit);
    const physx::PxTransform b(physx::PxVec3(1, 2, 3), physx::PxQuat(1.5f, 1.5f, 1.5f, 1.5f));
    // b holds the unit quaternion times 3. Put unnormalised into the usual formula, 2(xy + wz)
    // would give 2 * (2.25 + 2.25) = 9 where 1 is expected, so the length has to be divided out.
    const Matrix4x4 ma = transform_to_matrix(a), mb = transform_to_matrix(b);
    const float expected[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(ma.m[r][c], expected[r][c], 1e-6f) << r << "," << c;
            EXPECT_NEAR(mb.m[r][c], expected[r][c], 1e-6f) << r << "," << c;
        }
    // And back again.
    const physx::PxTransform back = matrix_to_transform(ma);
    expect_quat(back.q, 0.5f, 0.5f, 0.5f, 0.5f);
}

} // namespace
