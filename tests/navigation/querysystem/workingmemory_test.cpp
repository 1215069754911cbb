#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

using namespace Ostra;

namespace {

using WorkingMemoryTest = navtest::BaseSystemTest;

TEST_F(WorkingMemoryTest, BuffersGrowByWholeGranularitySteps) {
    WorkingMemory memory;
    const u32 a = memory.TakeFreeBuffer();
    const u32 b = memory.TakeFreeBuffer();
    ASSERT_EQ(a, 0u);
    ASSERT_EQ(b, 1u);
    ASSERT_NE(memory.ResizeBuffer(a, 5121), nullptr);
    EXPECT_EQ(memory.GetBufferSize(a), 10240u);
    ASSERT_NE(memory.ResizeBuffer(b, 0), nullptr);
    EXPECT_EQ(memory.GetBufferSize(b), 5120u);
    EXPECT_EQ(memory.GetTotalBufferSize(), 15360u);
    // The holder frees the memory it grew from; here nothing held it yet.
}

TEST_F(WorkingMemoryTest, ThirteenBuffersAtMostAndGivenBackBuffersKeepTheirMemory) {
    WorkingMemory memory;
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        EXPECT_EQ(memory.TakeFreeBuffer(), i);
    EXPECT_EQ(memory.TakeFreeBuffer(), WorkingMemory::InvalidBufferIndex);

    WorkingMemArray<u32> array;
    EXPECT_FALSE(array.Init(&memory));
    EXPECT_EQ(array.GetCapacity(), 0u);
    EXPECT_FALSE(array.PushBack(1));

    memory.GiveBackBuffer(7);
    ASSERT_TRUE(array.Init(&memory));
    EXPECT_EQ(array.GetBufferIndex(), 7u);
    EXPECT_EQ(array.GetCapacity(), 5120u / 4);
}

TEST_F(WorkingMemoryTest, BlankBuffersGoToTheHoldersThatReadThem) {
    WorkingMemory memory;
    for (u32 i = 0; i < 3; ++i)
        ASSERT_EQ(memory.TakeFreeBuffer(), i);
    ASSERT_NE(memory.ResizeBuffer(1, 0), nullptr);
    memory.GiveBackBuffer(0);
    memory.GiveBackBuffer(1, 64); // left blank
    // A holder that reads no blank bytes passes over buffer 1; one that reads them takes it.
    EXPECT_EQ(memory.TakeFreeBuffer(), 0u);
    EXPECT_EQ(memory.TakeFreeBuffer(), 3u);
    u32 blankBytes = 0;
    EXPECT_EQ(memory.TakeFreeBuffer(blankBytes), 1u);
    EXPECT_EQ(blankBytes, 64u);
    // With only a blank buffer free, it goes to whoever asks, no longer blank.
    memory.GiveBackBuffer(1, 64);
    for (u32 i = 4; i < WorkingMemory::BufferCount; ++i)
        ASSERT_EQ(memory.TakeFreeBuffer(), i);
    EXPECT_EQ(memory.TakeFreeBuffer(), 1u);
    memory.GiveBackBuffer(1);
    EXPECT_EQ(memory.TakeFreeBuffer(blankBytes), 1u);
    EXPECT_EQ(blankBytes, 0u);
}

TEST_F(WorkingMemoryTest, ArraysMoveTheirElementsWhenTheyGrowAndStopAtTheLimit) {
    WorkingMemory memory(64 * 1024, 5120);
    WorkingMemArray<u32> array(&memory);
    u32 n = 0;
    while (array.PushBack(n))
        ++n;
    // The heap refuses past its limit: the array stays as it was and usable.
    EXPECT_GT(n, 5120u / 4);
    EXPECT_LT(u64(n) * 4, 64u * 1024);
    EXPECT_EQ(array.GetCount(), n);
    for (u32 i = 0; i < n; ++i)
        ASSERT_EQ(array[i], i);
    array.ReleaseWorkingMemoryBuffer();
    EXPECT_EQ(memory.TakeFreeBuffer(), 0u); // given back
}

TEST_F(WorkingMemoryTest, ReleasingAllBuffersKeepsTheOnesStillHeld) {
    WorkingMemory memory;
    WorkingMemArray<u64> held(&memory);
    WorkingMemArray<u64> done(&memory);
    ASSERT_TRUE(held.PushBack(42));
    done.ReleaseWorkingMemoryBuffer();
    memory.ReleaseAllBuffers();
    EXPECT_TRUE(log.Saw("all the queries must has realeased their working memory"));
    EXPECT_EQ(memory.GetBufferSize(1), 0u);
    EXPECT_EQ(memory.GetBufferMemory(1), nullptr);
    // The holder may go on writing into its buffer.
    EXPECT_EQ(memory.GetBufferSize(0), 5120u);
    ASSERT_TRUE(held.PushBack(43));
    EXPECT_EQ(held[0], 42u);
}

class TriangleStatusTest : public navtest::DatabaseTest {};

TEST_F(TriangleStatusTest, TrianglesAreMarkedOncePerFloorAndOutsideTheBoxNothingIsWritten) {
    navtest::TestMesh mesh;
    for (int x = 0; x < 3; ++x) {
        mesh.AddFloor(x, 0).AddSquare(0, 0, 32, 32);
        navtest::TestFloor &upper = mesh.AddFloor(x, 0);
        upper.altitude = 5.0f;
        for (int i = 0; i < 20; ++i) // 40 triangles: a bitset of two words
            upper.AddSquare(i, 0, i + 1, 1);
    }
    navtest::BlobImage image = mesh.Build();
    ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
    const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;

    TriangleStatusInGrid visited;
    ASSERT_TRUE(visited.Init(&database->m_workingMemory, CellBox(0, 0, 1, 0)));
    NavFloor *upper = navtest::ActiveFloor(*database, {1, 0}, 1);
    const NavTriangleRawPtr t39{upper, 39};
    bool fresh = false;
    EXPECT_EQ(visited.SetTriangleVisited(grid, t39, fresh), TriangleStatusInGrid::Code_Done);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(visited.SetTriangleVisited(grid, t39, fresh), TriangleStatusInGrid::Code_Done);
    EXPECT_FALSE(fresh);
    EXPECT_TRUE(visited.IsTriangleVisited(t39));
    EXPECT_FALSE(visited.IsTriangleVisited({upper, 38}));
    EXPECT_FALSE(visited.IsTriangleVisited({navtest::ActiveFloor(*database, {1, 0}, 0), 1}));
    EXPECT_FALSE(visited.IsTriangleVisited({navtest::ActiveFloor(*database, {0, 0}, 1), 39}));

    const u32 used = visited.GetUsedBytes();
    EXPECT_EQ(used, 4u * 2 + 4u * 2 + 4u * 2); // cell table, floor table, two bitset words
    NavFloor *outside = navtest::ActiveFloor(*database, {2, 0}, 0);
    EXPECT_EQ(visited.SetTriangleVisited(grid, {outside, 0}, fresh),
              TriangleStatusInGrid::Code_OutsideCellBox);
    EXPECT_TRUE(log.Saw("Invalid CellBox provided to the traversal"));
    EXPECT_EQ(visited.GetUsedBytes(), used);
    EXPECT_FALSE(visited.IsTriangleVisited({outside, 0}));
}

} // namespace

// A table given back blank is taken up again without being filled: no mark may survive from the
// traversal before, whether it set few cells, more than the table lists, or the buffer went to
// another holder in between.
TEST_F(TriangleStatusTest, EachTraversalStartsWithNoTriangleMarked) {
    constexpr int CellCount = 40;
    navtest::TestMesh mesh;
    for (int x = 0; x < CellCount; ++x)
        mesh.AddFloor(x, 0).AddSquare(0, 0, 1, 1);
    navtest::BlobImage image = mesh.Build();
    ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
    const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;
    WorkingMemory &memory = database->m_workingMemory;
    const CellBox box(0, 0, CellCount - 1, 0);

    struct Case {
        const char *what;
        int cellsMarked;
        bool scribbled; // another holder fills the buffer with zeros between the traversals
        bool blankAfter;
    };
    const Case cases[] = {
        {"few cells", 3, false, true},
        {"more cells than listed", CellCount, false, false},
        {"another holder in between", 3, true, true},
    };
    for (const Case &c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            TriangleStatusInGrid visited;
            ASSERT_TRUE(visited.Init(&memory, box)) << c.what;
            for (int x = 0; x < CellCount; ++x) {
                const NavTriangleRawPtr t{navtest::ActiveFloor(*database, {x, 0}), u32(x % 2)};
                EXPECT_FALSE(visited.IsTriangleVisited(t)) << c.what << " pass " << pass << " cell " << x;
                if (x >= c.cellsMarked) continue;
                bool fresh = false;
                EXPECT_EQ(visited.SetTriangleVisited(grid, t, fresh), TriangleStatusInGrid::Code_Done);
                EXPECT_TRUE(fresh) << c.what << " pass " << pass << " cell " << x;
                EXPECT_TRUE(visited.IsTriangleVisited(t));
            }
            visited.ReleaseWorkingMemoryBuffer();
            EXPECT_EQ(memory.GetBuffer(0).m_blankBytes != 0, c.blankAfter) << c.what;
            if (c.scribbled) {
                // A holder that reads no blank bytes takes the blank buffer only when no other is free.
                u32 held[WorkingMemory::BufferCount - 1];
                for (u32 &index : held)
                    index = memory.TakeFreeBuffer();
                WorkingMemArray<u32> other(&memory);
                ASSERT_EQ(other.GetBufferIndex(), 0u);
                while (other.GetCount() < CellCount)
                    ASSERT_TRUE(other.PushBack(0));
                other.ReleaseWorkingMemoryBuffer();
                for (u32 index : held)
                    memory.GiveBackBuffer(index);
            }
        }
    }
    memory.CheckAllBuffersReleased();
}
