/*
 * Exercises three layers of memory management: a tree that hands out granules from segments, a
 * system allocator over fixed memory areas, and a granulator that takes larger blocks from a
 * system allocator and divides them. The tree tests lay a segment over an Area's memory and judge
 * results by returned addresses and the free granule count. Callers keep block sizes themselves,
 * so Free and the in-place resizes are given the block's current size and alignment. The last test
 * uses CountingSegments to see when system blocks are taken and given back.
 */
#include "wendralruntime/memory/granuletreeallocator.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/sysblockgranulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

using namespace Ostra;

namespace {
struct Area {
    // The rounding adds a whole spare page: 2048 bytes become 8192. An offset of up to 4096
    // therefore still leaves the segment inside the allocated memory.
    explicit Area(uptr bytes, uptr offset = 0) : raw(std::aligned_alloc(4096, (bytes + 8191) & ~uptr(4095))) {
        segment.base = uptr(raw) + offset;
        segment.size = bytes;
    }
    ~Area() { std::free(raw); }
    void *raw;
    GranuleSegment segment;
};

// A segment allocator over aligned_alloc that records what it has out.
struct CountingSegments final : SysAllocSegments {
    void GetInfo(SysAllocInfo &) override {}
    void *Alloc(uptr size, uptr alignment) override {
        // aligned_alloc wants a multiple of the alignment, so the request is rounded up, while the
        // map keeps the size the caller asked for, which Free compares.
        void *p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        if (p) out[p] = size;
        return p;
    }
    bool Free(void *p, uptr size, uptr) override {
        // A pointer not on record reads as size 0 here, so it fails the comparison just as a wrong
        // size does.
        EXPECT_EQ(out[p], size);
        out.erase(p);
        std::free(p);
        return true;
    }
    std::map<void *, uptr> out;
};
} // namespace

TEST(GranuleTreeAllocator, AllocatingAWholeSegmentAndFreeingItRestoresOneBlock) {
    Area area(16 * 128);
    GranuleTreeAllocator g;
    g.Init(128);
    g.AddSegment(&area.segment);
    EXPECT_EQ(g.GetFreeGranules(), 16u);
    GranuleSegment *owner = nullptr;
    void *all = g.Alloc(16 * 128, 128, &owner);
    EXPECT_EQ(all, reinterpret_cast<void *>(area.segment.base));
    EXPECT_EQ(owner, &area.segment);
    EXPECT_EQ(g.GetFreeGranules(), 0u);
    EXPECT_EQ(g.Alloc(1, 128), nullptr);
    g.Free(&area.segment, all, 16 * 128, 128);
    EXPECT_EQ(g.GetFreeGranules(), 16u);
    EXPECT_EQ(g.Alloc(16 * 128, 128), all); // one block again
    g.Free(&area.segment, all, 16 * 128, 128);

    // Pieces freed in any order merge back too, and the best fit wins.
    std::vector<void *> pieces;
    for (int i = 0; i < 8; ++i)
        pieces.push_back(g.Alloc(2 * 128, 128));
    // If the pieces lie in address order, the odd ones go first and find no free neighbour. Then 0
    // joins 1, 2 joins the runs on both sides, 6 joins 5 and 7, and 4 closes the last hole.
    for (int i : {1, 5, 3, 7, 0, 2, 6, 4})
        g.Free(&area.segment, pieces[i], 2 * 128, 128);
    EXPECT_EQ(g.Alloc(16 * 128, 128), all);
    g.Free(&area.segment, all, 16 * 128, 128);
    g.RemoveSegment(&area.segment);
    EXPECT_EQ(g.GetFreeGranules(), 0u);
}

TEST(GranuleTreeAllocator, AlignedBlocksLeaveTheirGapFree) {
    Area area(64 * 128);
    GranuleTreeAllocator g;
    g.Init(128);
    g.AddSegment(&area.segment);
    void *first = g.Alloc(128, 128);
    // With the alignment, 256 bytes take 512, four granules. The free run starts at granule 1 and
    // the next 512-byte boundary is granule 4, so granules 1 to 3 stay behind as a gap.
    void *p = g.Alloc(256, 512);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uptr(p) - area.segment.base, 512u);
    EXPECT_EQ(g.GetFreeGranules(), 64u - 1u - 4u); // sizes are rounded up to the alignment
    void *gap = g.Alloc(3 * 128, 128);             // the three granules before it are one free block
    EXPECT_EQ(uptr(gap) - area.segment.base, 128u);
    // Free must see the size and alignment of the matching Alloc: 256 with 512 rounds to four
    // granules again, while 256 with 128 would mean two.
    for (void *b : {first, p, gap})
        g.Free(&area.segment, b, b == p ? 256 : b == gap ? 3 * 128 : 128, b == p ? 512 : 128);
    EXPECT_EQ(g.GetFreeGranules(), 64u);
    EXPECT_EQ(g.Alloc(64 * 128, 128), first);
}

TEST(GranuleTreeAllocator, ResizeInPlaceReportsWhatTheSegmentAllows) {
    Area area(8 * 128);
    GranuleTreeAllocator g;
    g.Init(128);
    g.AddSegment(&area.segment);
    void *a = g.Alloc(2 * 128, 128);
    void *b = g.Alloc(2 * 128, 128);
    // Of the eight granules, a holds 0 and 1 and b holds 2 and 3. 300 bytes need three, and b sits
    // right behind a.
    EXPECT_EQ(g.ResizeInPlace(&area.segment, a, 256, 300, 128), GranuleTreeAllocator::Resize_NoRoom);
    EXPECT_EQ(g.ResizeInPlace(&area.segment, b, 256, 6 * 128, 128), GranuleTreeAllocator::Resize_Done);
    // b now covers granules 2 to 7 and ends with the segment, so a seventh granule can come only
    // from a longer segment.
    EXPECT_EQ(g.ResizeInPlace(&area.segment, b, 6 * 128, 7 * 128, 128),
              GranuleTreeAllocator::Resize_NeedsSegmentGrowth);
    // Shrinking b to granule 2 frees 3 to 7, a run that reaches the segment's end and can
    // therefore be cut off.
    EXPECT_EQ(g.ResizeInPlace(&area.segment, b, 6 * 128, 128, 128),
              GranuleTreeAllocator::Resize_DoneFreeTail);
    EXPECT_EQ(g.GetFreeGranules(), 5u);
    // The cut at granule 5 falls inside the free tail, so 3 and 4 stay free. Extending by three
    // granules then gives 2 + 3 free ones.
    EXPECT_TRUE(g.CutFreeTail(&area.segment, reinterpret_cast<void *>(area.segment.base + 5 * 128)));
    EXPECT_EQ(area.segment.size, 5u * 128);
    EXPECT_EQ(g.GetFreeGranules(), 2u);
    g.ExtendSegment(&area.segment, 3 * 128);
    EXPECT_EQ(g.GetFreeGranules(), 5u);
    g.Free(&area.segment, a, 256, 128);
    g.Free(&area.segment, b, 128, 128);
    EXPECT_EQ(g.Alloc(8 * 128, 128), a);
}

TEST(SysAllocStatic, AreasAreCutToUnitsAndAFifthIsIgnored) {
    std::vector<Area *> areas;
    for (int i = 0; i < 5; ++i)
        areas.push_back(new Area(8 * 4096));
    SysAllocStatic sys(areas[0]->raw, 8 * 4096 + 100);
    EXPECT_EQ(sys.GetSize(), 8u * 4096);
    EXPECT_EQ(sys.GetUsedSpace(), 0u);
    sys.AddMemSegment(static_cast<u8 *>(areas[1]->raw) + 1, 8 * 4096); // loses a unit at each end
    // The second area runs from byte 1 to byte 8 * 4096 + 1. Whole units lie between 4096 and 8 *
    // 4096, which makes seven, and 8 + 7 = 15.
    EXPECT_EQ(sys.GetSize(), 15u * 4096);
    sys.AddMemSegment(areas[2]->raw, 8 * 4096);
    sys.AddMemSegment(areas[3]->raw, 8 * 4096);
    sys.AddMemSegment(areas[4]->raw, 8 * 4096); // a fifth: nothing
    EXPECT_EQ(sys.GetSize(), 31u * 4096);
    uptr lowest = ~uptr(0);
    for (int i = 0; i < 4; ++i)
        lowest = std::min(lowest, uptr(areas[i]->raw) + (i == 1 ? 4096 : 0));
    EXPECT_EQ(sys.GetBase(), lowest);
    SysAllocInfo info;
    sys.GetInfo(info);
    EXPECT_EQ(info.minAlignment, 4096u);
    EXPECT_EQ(info.inPlaceResize, 1u);

    void *p = sys.Alloc(3 * 4096, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sys.GetUsedSpace(), 3u * 4096);
    EXPECT_TRUE(sys.ReallocInPlace(p, 3 * 4096, 2 * 4096, 4096));
    EXPECT_EQ(sys.GetUsedSpace(), 2u * 4096);
    EXPECT_FALSE(sys.Free(areas[4]->raw, 4096, 4096)); // outside every area
    EXPECT_FALSE(sys.ReallocInPlace(areas[4]->raw, 4096, 8192, 4096));
    // The size passed is the two units left after the shrink, not the three first requested.
    EXPECT_TRUE(sys.Free(p, 2 * 4096, 4096));
    EXPECT_EQ(sys.GetUsedSpace(), 0u);
    EXPECT_EQ(SysAllocStatic(4096).GetBase(), ~uptr(0));
    for (Area *a : areas)
        delete a;
}

TEST(SysBlockGranulator, SystemBlocksGoBackWhenEmpty) {
    CountingSegments system;
    {
        // The inner scope ends the granulator before the system allocator it was given.
        SysBlockGranulator g;
        g.Init(&system, 256, 32768);
        void *a = g.Alloc(1000, 256);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(system.out.size(), 1u);    // the first block carries the node block
        EXPECT_EQ(g.GetFootprint(), 32768u); // the node block fits in the granularity
        void *big = g.Alloc(100000, 2048);   // does not fit: a second system block
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(uptr(big) % 2048, 0u);
        EXPECT_EQ(system.out.size(), 2u);
        EXPECT_TRUE(g.Free(big, 100000, 2048)); // a block without node block goes back at once
        EXPECT_EQ(system.out.size(), 1u);
        void *b = g.Alloc(5000, 256);
        EXPECT_EQ(system.out.size(), 1u); // fits in the first
        g.Free(a, 1000, 256);
        g.Free(b, 5000, 256);
        EXPECT_EQ(system.out.size(), 0u);
        EXPECT_EQ(g.GetFootprint(), 0u);
    }
}
