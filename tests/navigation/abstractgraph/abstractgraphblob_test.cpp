/*
 * Checks where AbstractGraphBlob::GetNodePosition puts the nodes of a hand-made cell, and that it
 * reports metrics that were never set. CellImage keeps the cell, its floor and the arrays in one
 * struct, and Point ties them together with relative offsets.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/database/databasegenmetrics.h"

#include <cstddef>
#include <vector>

using namespace Ostra;

namespace {

using AbstractGraphBlobTest = navtest::BaseSystemTest;

// The distance is taken from the address of m_offset, so both ends must stay in the same image.
template <typename T> void Point(BlobArray<T> &array, u32 count, const void *at) {
    array.m_count = count;
    array.m_offset = i32(static_cast<const u8 *>(at) - reinterpret_cast<const u8 *>(&array.m_offset));
}

// Cell (1, 2) with one floor whose nodes 10..13 sit one per side.
struct CellImage {
    struct Layout {
        AbstractGraphCellBlob cell;
        BlobRef<AbstractGraphFloorBlob> floorRef;
        AbstractGraphFloorBlob floor;
        float altitudes[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        AbstractGraphNodePosBlob positions[4] = {{32, 5}, {7, 32}, {0, 9}, {11, 0}};
    } bytes;

    CellImage() {
        bytes.cell.m_cellPos = {1, 2};
        Point(bytes.cell.m_floors, 1, &bytes.floorRef);
        // The count of a BlobRef is the byte size of what it refers to.
        Point(bytes.floorRef.m_array, u32(sizeof(AbstractGraphFloorBlob)), &bytes.floor);
        bytes.floor.m_firstNodeIdx = 10;
        for (u16 s = 0; s < 4; ++s) {
            bytes.floor.m_firstNodeOnSide[s] = s;
            bytes.floor.m_nodeCountOnSide[s] = 1;
        }
        Point(bytes.floor.m_altitudes, 4, bytes.altitudes);
        Point(bytes.floor.m_positions, 4, bytes.positions);
    }
};

// One position step is 4096 / 32 = 128 coordinates of 0.01 units. Node 12 at (0, 9) lies on the -x
// border: x = 4096 + 0 + 1 = 4097, or 40.97 units, and y = 8192 + 1152 = 9344. The added or
// subtracted 1 keeps a node off the border line itself.
TEST_F(AbstractGraphBlobTest, ANodeSitsOneCoordinateInsideItsCellOnItsSide) {
    CellImage image;
    DatabaseGenMetrics metrics;
    metrics.SetFromNavMeshGenParameters(navtest::TestMesh().parameters); // 4096 coordinates a cell
    const struct {
        u32 node;
        i64 x, y; // integer coordinates
        float z;
    } cases[] = {
        {10, 4096 + 128 * 32 - 1, 2 * 4096 + 128 * 5, 1.0f},
        {11, 4096 + 128 * 7, 2 * 4096 + 128 * 32 - 1, 2.0f},
        {12, 4096 + 128 * 0 + 1, 2 * 4096 + 128 * 9, 3.0f},
        {13, 4096 + 128 * 11, 2 * 4096 + 128 * 0 + 1, 4.0f},
    };
    for (const auto &c : cases) {
        const Vec3f p = AbstractGraphBlob::GetNodePosition(image.bytes.cell, c.node, 0, metrics);
        EXPECT_EQ(p.x, float(c.x) * 0.01f) << c.node;
        EXPECT_EQ(p.y, float(c.y) * 0.01f) << c.node;
        EXPECT_EQ(p.z, c.z) << c.node;
    }
    EXPECT_TRUE(log.seen.empty());
    // Default metrics stand for a database without a navmesh; only the message matters here, not
    // the position.
    AbstractGraphBlob::GetNodePosition(image.bytes.cell, 10, 0, DatabaseGenMetrics());
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
}

} // namespace
