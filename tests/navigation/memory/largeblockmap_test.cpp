#include "wendralruntime/memory/largeblockmap.h"
#include "wendralruntime/memory/sysalloc.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>

using namespace Ostra;

namespace {
// The map never reads the blocks it describes, so the blocks here are address ranges alone.
struct MappedBlock {
    uptr start, header, owner;
};

LargeBlockHeader *At(uptr address) {
    return reinterpret_cast<LargeBlockHeader *>(address);
}

// The block whose span from its start to its header holds the address, by a sorted search.
const MappedBlock *Expected(const std::map<uptr, MappedBlock> &blocks, uptr x) {
    auto it = blocks.upper_bound(x);
    if (it == blocks.begin()) return nullptr;
    --it;
    return x <= it->second.header ? &it->second : nullptr;
}
} // namespace

// Blocks of 32 bytes to a few hundred KiB, packed and unpacked at random over 64 MiB (several
// last-level tables), against an ordered reference; probes land on starts, headers, their
// neighbours and anywhere in between.
TEST(LargeBlockMap, FindsTheBlockAroundAnyAddress) {
    SysAllocCrt sys;
    LargeBlockMap map(&sys);
    const uptr base = uptr(1) << 40, span = uptr(64) << 20;
    std::mt19937_64 rng(11);
    std::map<uptr, MappedBlock> blocks;

    for (int step = 0; step < 40000; ++step) {
        uptr at = base + (rng() % span & ~uptr(7));
        if (rng() % 4 == 0 && blocks.lower_bound(at) != blocks.end())
            at = blocks.lower_bound(at)->second.header + 40 + 8 * (rng() % 8); // packed behind a block
        auto next = blocks.upper_bound(at);
        const bool inside = next != blocks.begin() && at <= std::prev(next)->second.header + 32;
        if (inside) {
            const MappedBlock b = std::prev(next)->second;
            map.Remove(At(b.start), At(b.header));
            blocks.erase(b.start);
        } else {
            const uptr room = next == blocks.end() ? base + span - at : next->second.start - at;
            // Now and then a block shrunk below the large sizes, so that slots hold several starts.
            const uptr kind = rng() % 8;
            const uptr n = kind == 0   ? rng() % 400000 & ~uptr(7)
                           : kind == 1 ? rng() % 512 & ~uptr(7)
                                       : 520 + (rng() % 4000 & ~uptr(7));
            if (n + 32 <= room) {
                const MappedBlock b{at, at + n, uptr(step) << 4 | 2};
                ASSERT_TRUE(map.Insert(At(b.start), LargeBlock{At(b.header), b.owner}));
                blocks[b.start] = b;
            }
        }
        auto it = blocks.lower_bound(at);
        if (it == blocks.end() && !blocks.empty()) --it;
        const MappedBlock near = it == blocks.end() ? MappedBlock{at, at, 0} : it->second;
        const uptr probes[] = {at,
                               at + rng() % 70000,
                               near.start,
                               near.start - 8,
                               near.header,
                               near.header + 8,
                               near.start + (near.header - near.start) / 2};
        for (uptr x : probes) {
            const LargeBlock found = map.Find(reinterpret_cast<void *>(x));
            const MappedBlock *expected = Expected(blocks, x);
            ASSERT_EQ(found.header, expected ? At(expected->header) : nullptr)
                << "step " << step << " at " << x;
            ASSERT_EQ(found.ownerWord, expected ? expected->owner : 0) << "step " << step << " at " << x;
        }
    }
    for (const auto &entry : blocks)
        map.Remove(At(entry.second.start), At(entry.second.header));
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(map.Find(reinterpret_cast<void *>(base + rng() % span)));
}

// Blocks shrunk by reallocations share a slot; the last one reaches over two 32 KiB boundaries.
TEST(LargeBlockMap, SlotsWithSeveralStartsAndBlocksAcrossChunks) {
    SysAllocCrt sys;
    LargeBlockMap map(&sys);
    const uptr base = uptr(1) << 40;
    const MappedBlock a{base, base + 64, 0x101}, b{base + 104, base + 200, 0x202},
        c{base + 240, base + 70000, 0x302};
    for (const MappedBlock &block : {a, b, c})
        ASSERT_TRUE(map.Insert(At(block.start), LargeBlock{At(block.header), block.owner}));
    const struct {
        uptr at;
        const MappedBlock *in;
    } probes[] = {{base, &a},         {base + 64, &a},         {base + 72, nullptr}, {base + 104, &b},
                  {base + 150, &b},   {base + 208, nullptr},   {base + 240, &c},     {base + 40000, &c},
                  {base + 70000, &c}, {base + 70008, nullptr}, {base - 8, nullptr},  {base + 65536, &c}};
    for (const auto &p : probes) {
        const LargeBlock found = map.Find(reinterpret_cast<void *>(p.at));
        EXPECT_EQ(found.header, p.in ? At(p.in->header) : nullptr) << p.at - base;
        EXPECT_EQ(found.ownerWord, p.in ? p.in->owner : 0) << p.at - base;
    }
    map.Remove(At(b.start), At(b.header));
    map.Remove(At(c.start), At(c.header));
    EXPECT_FALSE(map.Find(reinterpret_cast<void *>(base + 150)));
    EXPECT_FALSE(map.Find(reinterpret_cast<void *>(base + 40000)));
    EXPECT_EQ(map.Find(reinterpret_cast<void *>(base + 8)).header, At(a.header));
}

TEST(LargeBlockMap, OwnerWordCodesTheAlignment) {
    LargeBlockHeader h{};
    auto *heap = reinterpret_cast<MemoryHeap *>(uptr(0x1000));
    const struct {
        uptr alignment, code, decoded;
    } cases[] = {{4, 0, 4}, {8, 1, 8}, {16, 2, 16}, {64, 3, 64}};
    for (const auto &c : cases) {
        const LargeBlock block{&h, LargeBlock::MakeOwnerWord(heap, c.alignment, &h)};
        EXPECT_EQ(block.ownerWord & 3, c.code);
        EXPECT_EQ(block.GetOwner(), heap);
        EXPECT_EQ(block.GetAlignment(), c.decoded);
    }
    EXPECT_EQ(LargeBlockHeader::HeaderSize(16), 32u);
    EXPECT_EQ(LargeBlockHeader::HeaderSize(32), 40u);
}
