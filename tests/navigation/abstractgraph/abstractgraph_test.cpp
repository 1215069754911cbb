/*
 * Lays out abstract graph blobs by hand in plain structs and checks how the runtime reads them:
 * node positions, the cost table and the consistency check. CellImage holds one cell with its
 * floor, and GraphImage wraps a copy of that cell with nodes and costs. References inside a blob
 * are offsets relative to their own address, so an image can be copied as one struct but its parts
 * can't be moved apart.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/database/databasegenmetrics.h"

#include <cstddef>
#include <vector>

using namespace Ostra;

namespace {

using AbstractGraphTest = navtest::BaseSystemTest;

// Makes a blob array refer to data elsewhere in the same image. The offset counts bytes from the
// m_offset field itself, not from the start of the blob, so array and target must sit in one block
// and keep their distance.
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
        // Sides run +x, +y, -x, -y. A coordinate of 32 or 0 puts the node on its border, and the
        // other one places it along that side.
        AbstractGraphNodePosBlob positions[4] = {{32, 5}, {7, 32}, {0, 9}, {11, 0}};
    } bytes;

    CellImage() {
        bytes.cell.m_cellPos = {1, 2};
        Point(bytes.cell.m_floors, 1, &bytes.floorRef);
        // For a BlobRef the count is the size of the target in bytes, not a number of elements.
        Point(bytes.floorRef.m_array, u32(sizeof(AbstractGraphFloorBlob)), &bytes.floor);
        bytes.floor.m_firstNodeIdx = 10;
        for (u16 s = 0; s < 4; ++s) {
            // The first node of a side is an offset within the floor, so side 2 starts at offset
            // 2, which is node 10 + 2 = 12.
            bytes.floor.m_firstNodeOnSide[s] = s;
            bytes.floor.m_nodeCountOnSide[s] = 1;
        }
        Point(bytes.floor.m_altitudes, 4, bytes.altitudes);
        Point(bytes.floor.m_positions, 4, bytes.positions);
    }
};

// A cell has 4096 coordinates and positions run to 32, so one position step is 128 coordinates.
// Node 10 at (32, 5) would have x = 4096 + 4096 = 8192, the first coordinate of the next cell; one
// less gives 8191, or 81.91 units. On the -x and -y sides the node moves up by one instead.
TEST_F(AbstractGraphTest, ANodeSitsOneCoordinateInsideItsCellOnItsSide) {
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
    // Checked before the next call, which is expected to log: valid metrics must leave the log
    // empty.
    EXPECT_TRUE(log.seen.empty());
    AbstractGraphBlob::GetNodePosition(image.bytes.cell, 10, 0, DatabaseGenMetrics());
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
}

// A graph of that one cell, its four nodes numbered from 0, every pair connected.
struct GraphImage {
    struct Layout {
        AbstractGraphBlob graph;
        AbstractGraphNodeBlob nodes[4];
        // Four nodes make 4 * 3 / 2 = 6 pairs, and each pair is stored once.
        float costs[6] = {1, 2, 3, 4, 5, 6};
        BlobRef<AbstractGraphCellBlob> cellRef;
        CellImage::Layout cell;
    } bytes;

    GraphImage() {
        CellImage cell;
        bytes.cell = cell.bytes;
        // The copy's offsets are relative, so they still point inside it.
        bytes.cell.floor.m_firstNodeIdx = 0;
        Point(bytes.graph.m_nodes, 4, bytes.nodes);
        Point(bytes.graph.m_costs, 6, bytes.costs);
        Point(bytes.graph.m_cells, 1, &bytes.cellRef);
        Point(bytes.cellRef.m_array, u32(sizeof(AbstractGraphCellBlob)), &bytes.cell.cell);
    }
    u32 Size() const { return u32(sizeof(Layout)); }
};

// The table holds row by row the pairs with a < b, and a swapped pair finds the same entry: (3, 2)
// reads (2, 3), the last value, 6. A node paired with itself or an index past the last node gives
// -1.
TEST_F(AbstractGraphTest, CostsAreReadFromTheUpperTriangleEitherWay) {
    GraphImage image; // costs 1..6 for (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
    AbstractGraph *graph = AbstractGraph::Create(&image.bytes.graph, nullptr);
    ASSERT_NE(graph, nullptr);
    const struct {
        u32 a, b;
        float cost;
    } cases[] = {{0, 1, 1}, {1, 0, 1},  {0, 3, 3},  {2, 1, 4}, {1, 3, 5},
                 {3, 2, 6}, {2, 2, -1}, {0, 4, -1}, {9, 1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(graph->GetNeighborCost(c.a, c.b), c.cost) << c.a << "," << c.b;
    for (u32 n = 0; n < 4; ++n)
        EXPECT_FALSE(graph->IsNodeLinked(n));
    // All bits set is the value before the graph enters a grid; inside one it is 0 or 1.
    EXPECT_EQ(graph->m_links[3].m_meshPresent, 0xFFFFFFFFu);
    graph->Release();
}

TEST_F(AbstractGraphTest, ADamagedGraphIsRefusedWithItsFault) {
    // The intact image has to pass first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(GraphImage().bytes.graph.IsConsistent(GraphImage().Size()));
    const struct {
        const char *what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*damage)(GraphImage::Layout &);
    } cases[] = {
        {"cost array", [](GraphImage::Layout &b) { b.graph.m_costs.m_count = 5; }},
        {"node cell", [](GraphImage::Layout &b) { b.nodes[2].m_cellIdx = 1; }},
        {"node floor", [](GraphImage::Layout &b) { b.nodes[3].m_floorIdx = 1; }},
        {"floor nodes", [](GraphImage::Layout &b) { b.cell.floor.m_firstNodeIdx = 1; }},
        {"altitudes", [](GraphImage::Layout &b) { b.cell.floor.m_altitudes.m_count = 3; }},
        {"side nodes", [](GraphImage::Layout &b) { b.cell.floor.m_nodeCountOnSide[3] = 2; }},
        {"cell outside", [](GraphImage::Layout &b) { b.cellRef.m_array.m_offset += 1 << 20; }},
        {"floor outside", [](GraphImage::Layout &b) { b.cell.floorRef.m_array.m_count = 4096; }},
        {"node array", [](GraphImage::Layout &b) { b.graph.m_nodes.m_count = 1 << 20; }},
    };
    for (const auto &c : cases) {
        // A fresh image and an emptied log for each case, so that neither earlier damage nor an
        // earlier message can make a case pass.
        GraphImage image;
        c.damage(image.bytes);
        log.seen.clear();
        EXPECT_FALSE(image.bytes.graph.IsConsistent(image.Size())) << c.what;
        EXPECT_TRUE(log.Saw("AbstractGraphBlob refused")) << c.what;
    }
}

} // namespace
