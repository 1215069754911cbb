#include "wendralruntime/memory/largeblockmap.h"
#include "wendralruntime/memory/sysalloc.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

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

// A writer without the root lock takes only an empty slot in tables that exist; a missing table
// (of the slot or of a chunk inside the block) and a slot with another start are left to the
// locked path, and what either path entered, the other removes.
TEST(LargeBlockMap, UnlockedWritersLeaveMissingTablesAndSharedSlotsToTheLock) {
    SysAllocCrt sys;
    LargeBlockMap map(&sys);
    const uptr base = uptr(1) << 40;
    auto entry = [](const MappedBlock &b) { return LargeBlock{At(b.header), b.owner}; };
    const MappedBlock first{base, base + 1000, 0x101}, across{base + 2048, base + 72048, 0x202},
        later{base + 80000, base + 120000, 0x302}, shrunk{base + 200000, base + 200064, 0x402},
        beside{base + 200104, base + 200200, 0x502};
    EXPECT_FALSE(map.TryInsertUnlocked(At(first.start), entry(first))); // no table yet
    EXPECT_FALSE(map.Find(At(first.start)));
    ASSERT_TRUE(map.Insert(At(first.start), entry(first)));
    EXPECT_FALSE(map.TryInsertUnlocked(At(across.start), entry(across))); // its chunks' table is missing
    EXPECT_FALSE(map.Find(At(across.start + 100)));
    ASSERT_TRUE(map.Insert(At(across.start), entry(across)));
    EXPECT_TRUE(map.TryInsertUnlocked(At(later.start), entry(later)));
    ASSERT_TRUE(map.Insert(At(shrunk.start), entry(shrunk)));
    EXPECT_FALSE(map.TryInsertUnlocked(At(beside.start), entry(beside))); // the slot holds a start
    ASSERT_TRUE(map.Insert(At(beside.start), entry(beside)));
    for (const MappedBlock &b : {first, across, later, shrunk, beside})
        for (uptr at : {b.start, (b.start + b.header) / 2, b.header})
            EXPECT_EQ(map.Find(At(at)).ownerWord, b.owner) << at - base;

    EXPECT_FALSE(map.TryRemoveUnlocked(At(shrunk.start), At(shrunk.header))); // a shared slot
    EXPECT_EQ(map.Find(At(shrunk.start)).ownerWord, shrunk.owner);
    map.Remove(At(shrunk.start), At(shrunk.header));
    EXPECT_TRUE(map.TryRemoveUnlocked(At(across.start), At(across.header))); // entered with the lock
    map.Remove(At(later.start), At(later.header));                           // and the other way round
    for (uptr at : {shrunk.start, across.start, base + 65536, across.header, later.start, base + 98304})
        EXPECT_FALSE(map.Find(At(at))) << at - base;
    EXPECT_EQ(map.Find(At(beside.start)).ownerWord, beside.owner);
    EXPECT_EQ(map.Find(At(first.header)).ownerWord, first.owner);
}

// Threads enter and remove blocks of their own without the lock, in the same tables, while one
// more does so with the lock in slots shared by shrunk blocks; each always finds its live blocks.
TEST(LargeBlockMap, UnlockedAndLockedWritersAtOnce) {
    SysAllocCrt sys;
    LargeBlockMap map(&sys);
    std::mutex root;
    const uptr base = uptr(1) << 40, region = uptr(1) << 20;
    constexpr int Threads = 5;
    for (int t = 0; t < Threads; ++t) { // makes the tables of every region
        const uptr start = base + t * region;
        ASSERT_TRUE(map.Insert(At(start), LargeBlock{At(start + region - 8), 0x100}));
        map.Remove(At(start), At(start + region - 8));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            const uptr from = base + t * region, owner = uptr(t + 1) << 8;
            const bool locked = t == Threads - 1;
            std::mt19937_64 rng(t);
            for (int round = 0; round < 300; ++round) {
                std::vector<MappedBlock> live;
                for (uptr at = from; at + 70000 < from + (locked ? region / 16 : region);) {
                    const uptr size = (locked ? 8 + rng() % 100 : 600 + rng() % 66000) & ~uptr(7);
                    const MappedBlock b{at, at + size, owner};
                    if (locked) {
                        std::lock_guard<std::mutex> hold(root);
                        ASSERT_TRUE(map.Insert(At(b.start), LargeBlock{At(b.header), b.owner}));
                    } else {
                        ASSERT_TRUE(map.TryInsertUnlocked(At(b.start), LargeBlock{At(b.header), b.owner}));
                    }
                    live.push_back(b);
                    at = b.header + 40 + (rng() % 4) * 8;
                }
                for (const MappedBlock &b : live)
                    ASSERT_EQ(map.Find(At(b.header)).ownerWord, b.owner);
                for (const MappedBlock &b : live) {
                    if (locked) {
                        std::lock_guard<std::mutex> hold(root);
                        map.Remove(At(b.start), At(b.header));
                    } else {
                        ASSERT_TRUE(map.TryRemoveUnlocked(At(b.start), At(b.header)));
                    }
                    ASSERT_FALSE(map.Find(At(b.start)));
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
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
