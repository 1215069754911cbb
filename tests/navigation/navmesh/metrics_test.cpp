/*
 * Checks how generation metrics are derived from navmesh parameters and how they turn world
 * positions into integer coordinates and cells. The helpers set the precision to 0.25, so four
 * coordinates make one world unit and the expected numbers stay exact in floating point. The later
 * tests run on a fixture that captures log messages, because mismatching or unset metrics are
 * reported through the log as well as the return value.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"

#include <cmath>
#include <limits>

using namespace Ostra;

namespace {
using MetricsTest = navtest::BaseSystemTest;

// The test meshes' parameters with 0.25 world units per coordinate.
NavMeshGenParameters Parameters() {
    NavMeshGenParameters p = navtest::TestMesh().parameters;
    p.m_integerPrecision = 0.25f;
    return p;
}

DatabaseGenMetrics Metrics() {
    DatabaseGenMetrics m;
    m.SetFromNavMeshGenParameters(Parameters());
    return m;
}
} // namespace

// An unset field holds the largest value of its type, but the inverse precision starts at zero.
TEST(DatabaseGenMetrics, StartsUndefinedAndTakesTheParameters) {
    const DatabaseGenMetrics undefined;
    EXPECT_EQ(undefined.entityRadius, FLT_MAX);
    EXPECT_EQ(undefined.integerPrecision, FLT_MAX);
    EXPECT_EQ(undefined.pixelSize, FLT_MAX);
    EXPECT_EQ(undefined.cellSizeInPixel, INT_MAX);
    EXPECT_EQ(undefined.cellSizeInCoord, INT_MAX);
    EXPECT_EQ(undefined.invIntegerPrecision, 0.0f);
    EXPECT_FALSE(undefined.IsDefined());

    const DatabaseGenMetrics m = Metrics();
    EXPECT_EQ(m.entityHeight, 1.8f);
    // The inverse is 1 / 0.25. A cell of 4096 coordinates at 0.25 is 1024 world units wide, a
    // width the position test below relies on.
    EXPECT_EQ(m.invIntegerPrecision, 4.0f);
    EXPECT_EQ(m.pixelSize, 32.0f);
    EXPECT_EQ(m.cellSizeInCoord, 4096);
}

// In every case cell * 4096 + position gives the coordinate back. Positions run from 1 to 4096 in
// x and from 0 to 4095 in y, so x = 4096 is cell 0, position 4096, while y = 4096 is cell 1,
// position 0.
TEST(DatabaseGenMetrics, SplitsCoordinatesIntoCellAndPosition) {
    const DatabaseGenMetrics m = Metrics();
    const i64 s = m.cellSizeInCoord;
    // x: a boundary belongs to the lower cell; y: to the upper one.
    struct Case {
        i64 x, y;
        i32 cellX, posX, cellY, posY;
    } cases[] = {
        {0, 0, -1, i32(s), 0, 0},    {1, -1, 0, 1, -1, i32(s - 1)},
        {s, s, 0, i32(s), 1, 0},     {s + 1, s - 1, 1, 1, 0, i32(s - 1)},
        {-s, -s, -2, i32(s), -1, 0}, {-s - 1, -s - 1, -2, i32(s - 1), -2, i32(s - 1)},
    };
    for (const Case &c : cases) {
        WorldIntegerPos out;
        m.GetWorldIntegerPos(CoordPos64{c.x, c.y}, out);
        EXPECT_EQ(out.m_cellPos, (CellPos{c.cellX, c.cellY})) << c.x << "," << c.y;
        EXPECT_EQ(out.m_posInCell, (CoordPos{c.posX, c.posY})) << c.x << "," << c.y;
    }
}

TEST(DatabaseGenMetrics, RoundsWorldPositionsHalfAwayFromZero) {
    const DatabaseGenMetrics m = Metrics(); // 0.25 per coordinate
    // 0.125 * 4 is exactly 0.5, the tie that must go to 1, and its negative to -1; 0.1 * 4 = 0.4
    // falls to 0.
    EXPECT_EQ(m.WorldToInteger(0.125f), 1);
    EXPECT_EQ(m.WorldToInteger(-0.125f), -1);
    EXPECT_EQ(m.WorldToInteger(0.1f), 0);
    EXPECT_EQ(m.WorldToInteger(2.5f), 10);
    // Out of the 64-bit range the conversion clamps instead of being undefined.
    EXPECT_EQ(m.WorldToInteger(3e38f), INT64_MAX);
    EXPECT_EQ(m.WorldToInteger(-3e38f), INT64_MIN);
    EXPECT_EQ(m.WorldToInteger(std::numeric_limits<float>::quiet_NaN()), INT64_MIN);

    WorldIntegerPos out;
    // x becomes coordinate 1 in cell 0; y becomes 1024 * 4 = 4096, the first coordinate of cell 1.
    // The z value plays no part.
    m.GetWorldIntegerPosFromVec3f(Vec3f{0.125f, 1024.0f, 99.0f}, out);
    EXPECT_EQ(out.m_cellPos, (CellPos{0, 1}));
    EXPECT_EQ(out.m_posInCell, (CoordPos{1, 0}));
    // A single non-finite component spoils both cell coordinates, even though the other one is a
    // plain zero. The negation in the second call also covers minus infinity.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        m.GetWorldIntegerPosFromVec3f(Vec3f{bad, 0.0f, 0.0f}, out);
        EXPECT_EQ(out.m_cellPos, (CellPos{INT_MAX, INT_MAX}));
        m.GetWorldIntegerPosFromVec3f(Vec3f{0.0f, -bad, 0.0f}, out);
        EXPECT_EQ(out.m_cellPos, (CellPos{INT_MAX, INT_MAX}));
    }
}

TEST_F(MetricsTest, CompatibilityLogsEachDifferingField) {
    // Undefined metrics accept any parameters, which lets the first navmesh set them.
    EXPECT_TRUE(Parameters().IsCompatibleWith(DatabaseGenMetrics()));
    NavMeshGenParameters other = Parameters();
    // The step height takes part in equality but not in compatibility, so this difference is
    // accepted without a message.
    other.m_stepMax = 0.75f;
    EXPECT_TRUE(other.IsCompatibleWith(Metrics()));
    EXPECT_FALSE(other == Parameters());
    EXPECT_TRUE(log.seen.empty());

    other.m_entityHeight = 2.0f;
    EXPECT_FALSE(other.IsCompatibleWith(Metrics()));
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].first, LogMessageId_Error);
    EXPECT_TRUE(log.Saw("entityHeight      differs between NavMeshGenParameters and DatabaseGenMetrics"));

    log.seen.clear();
    other.m_integerPrecision = 0.5f;
    other.m_cellSizeInPixel = 64;
    EXPECT_FALSE(other.IsCompatibleWith(Metrics()));
    // The entity height still differs from the step above, so it is logged first again, followed
    // by the two new differences: one message per field, without stopping at the first.
    ASSERT_EQ(log.seen.size(), 3u);
    EXPECT_NE(log.seen[1].second.find("integerPrecision  differs"), std::string::npos);
    EXPECT_NE(log.seen[2].second.find("cellSizeInPixel   differs"), std::string::npos);
}

TEST_F(MetricsTest, UnsetCellSizeIsLoggedAndUsed) {
    const DatabaseGenMetrics undefined;
    EXPECT_EQ(undefined.GetCellSizeInCoordChecked(), INT_MAX);
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
}
