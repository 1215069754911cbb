/*
 * Checks the order in which a heap of triangle indices with float keys hands back its entries,
 * smallest key first. One test works a small tie by hand, and the other runs mixed inserts and
 * extractions against a plain vector. In both, the heap is initialised over a WorkingMemory,
 * filled through a helper, drained, and told to release its buffer at the end.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/queries/utils/trianglebinaryheap.h"
#include "wendralruntime/querysystem/workingmemory.h"

#include <algorithm>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

class TriangleBinaryHeapTest : public navtest::BaseSystemTest {
protected:
    void Push(TriangleBinaryHeap &heap, u32 triangle, float key) {
        // Room is made before the insert. A failed ASSERT leaves just this helper, so the insert
        // is skipped but the calling test goes on.
        ASSERT_TRUE(heap.MakeRoomForOne());
        heap.Insert({NavTriangleRawPtr{nullptr, triangle}, key});
    }
    u32 Pop(TriangleBinaryHeap &heap) {
        TriangleBinaryHeapEntry entry;
        heap.ExtractFirst(entry);
        return entry.m_triangle.m_triangleIndex;
    }
};

TEST_F(TriangleBinaryHeapTest, TiesGoRightOnTheWayDown) {
    WorkingMemory memory;
    TriangleBinaryHeap heap;
    ASSERT_TRUE(heap.Init(&memory));
    Push(heap, 0, 0.0f);
    Push(heap, 1, 1.0f);
    Push(heap, 2, 1.0f);
    Push(heap, 3, 9.0f);
    EXPECT_EQ(Pop(heap), 0u);
    // 3 comes down between two equal children and takes the right one's place.
    EXPECT_EQ(Pop(heap), 2u);
    EXPECT_EQ(Pop(heap), 1u);
    EXPECT_EQ(Pop(heap), 3u);
    EXPECT_TRUE(heap.IsEmpty());
    heap.ReleaseWorkingMemoryBuffer();
}

TEST_F(TriangleBinaryHeapTest, DrainsInKeyOrderAcrossGrowth) {
    WorkingMemory memory;
    TriangleBinaryHeap heap;
    ASSERT_TRUE(heap.Init(&memory));
    std::mt19937 random(5);
    std::vector<float> keys;
    for (u32 i = 0; i < 3000; ++i) {
        keys.push_back(float(random() % 500));
        Push(heap, i, keys.back());
        // 3000 inserts against 1000 extractions leave 2000 entries for the final drain.
        if (i % 3 == 0) {
            TriangleBinaryHeapEntry entry;
            heap.ExtractFirst(entry);
            const auto least = std::min_element(keys.begin(), keys.end());
            // Keys are compared, not triangles: with 500 possible values many keys tie, and the
            // vector does not model which tied triangle comes first.
            ASSERT_EQ(entry.m_key, *least);
            keys.erase(least);
        }
    }
    std::sort(keys.begin(), keys.end());
    for (float key : keys) {
        TriangleBinaryHeapEntry entry;
        heap.ExtractFirst(entry);
        ASSERT_EQ(entry.m_key, key);
    }
    EXPECT_TRUE(heap.IsEmpty());
    heap.ReleaseWorkingMemoryBuffer();
}

} // namespace
