/*
 * Toggles random headers in and out of an intrusive search structure and compares each lookup with
 * a std::set of the same addresses. The caller holds just a root pointer, which insertion and
 * removal take by address so they can change it, while lookup reads it. A second test checks how
 * the owner word packs a heap pointer with an alignment code.
 */
#include "wendralruntime/memory/largeblocktrie.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace Ostra;

// The trie against an ordered set, over headers scattered through a buffer.
TEST(LargeBlockTrie, FindsTheFirstHeaderAtOrAboveAnyAddress) {
    constexpr size_t slots = 4096;
    // Sized once and never grown, so the header addresses held by the trie and the set stay valid.
    std::vector<LargeBlockHeader> storage(slots);
    std::mt19937 rng(7);
    LargeBlockHeader *root = nullptr;
    std::set<uptr> reference;

    for (int step = 0; step < 20000; ++step) {
        LargeBlockHeader *h = &storage[rng() % slots];
        if (reference.count(uptr(h))) {
            RemoveLargeBlock(&root, h);
            reference.erase(uptr(h));
        } else {
            h->SetOwner(nullptr, 16);
            InsertLargeBlock(&root, h);
            reference.insert(uptr(h));
        }
        // The probe may fall inside a header; the answer is then the next entered one, not the one
        // it points into.
        const uptr probe = uptr(&storage[rng() % slots]) + rng() % sizeof(LargeBlockHeader);
        auto it = reference.lower_bound(probe);
        auto *expected = it == reference.end() ? nullptr : reinterpret_cast<LargeBlockHeader *>(*it);
        ASSERT_EQ(FindLargeBlock(root, probe), expected) << "step " << step;
    }
    for (uptr a : reference) {
        auto *h = reinterpret_cast<LargeBlockHeader *>(a);
        ASSERT_EQ(FindLargeBlock(root, a), h);
        RemoveLargeBlock(&root, h);
    }
    EXPECT_EQ(root, nullptr);
}

TEST(LargeBlockTrie, OwnerWordCodesTheAlignment) {
    LargeBlockHeader h{};
    auto *heap = reinterpret_cast<MemoryHeap *>(uptr(0x1000));
    const struct {
        uptr alignment, code, decoded;
    } cases[] = {{4, 0, 4}, {8, 1, 8}, {16, 2, 16}, {64, 3, 64}};
    for (const auto &c : cases) {
        h.SetOwner(heap, c.alignment);
        // The heap address 0x1000 has its two low bits clear, so the code fits there and GetOwner
        // still returns 0x1000.
        EXPECT_EQ(h.ownerWord & 3, c.code);
        EXPECT_EQ(h.GetOwner(), heap);
        EXPECT_EQ(h.GetAlignment(), c.decoded);
    }
    EXPECT_EQ(LargeBlockHeader::HeaderSize(16), 32u);
    EXPECT_EQ(LargeBlockHeader::HeaderSize(32), 40u);
}
