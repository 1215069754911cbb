/*
 * Checks the occl interface on two sides: tome loading, where the caller's allocator supplies the
 * memory, and the runtime, where objects are created in blocks the caller owns. CountingAllocator
 * ties the tome tests together by recording outstanding blocks, so a leak, a double free or a
 * foreign pointer shows up as a failed expectation.
 */
#include "occl/occl.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

// Counts the blocks it has out; can be told to give no memory.
struct CountingAllocator : occl::Allocator {
    void *allocate(size_t size) override {
        if (refuse) return nullptr;
        void *p = malloc(size);
        live.insert(p);
        return p;
    }
    void deallocate(void *p) override {
        EXPECT_EQ(live.erase(p), 1u) << "not handed out, or freed twice";
        free(p);
    }
    std::set<void *> live;
    bool refuse = false;
};

TEST(OcclTest, TomeKeepsACopyInTheCallersMemoryAndGivesItBack) {
    CountingAllocator a;
    char bytes[] = "tome bytes";
    const occl::Tome *tome = occl::load_tome(bytes, sizeof bytes, &a);
    ASSERT_NE(tome, nullptr);
    EXPECT_EQ(a.live.size(), 1u);
    // Overwriting the source makes a tome that merely pointed at it read as an empty string below.
    memset(bytes, 0, sizeof bytes);
    ASSERT_EQ(occl::tome_size(tome), sizeof bytes);
    EXPECT_STREQ(static_cast<const char *>(occl::tome_data(tome)), "tome bytes");
    occl::free_tome(tome, &a);
    EXPECT_TRUE(a.live.empty());

    const occl::Tome *empty = occl::load_tome(nullptr, 0, &a);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(occl::tome_size(empty), 0u);
    occl::free_tome(empty, &a);
    EXPECT_TRUE(a.live.empty());
}

TEST(OcclTest, NoMemoryGivesNoTome) {
    CountingAllocator a;
    a.refuse = true;
    EXPECT_EQ(occl::load_tome("x", 1, &a), nullptr);
    EXPECT_EQ(occl::load_tome("x", 1, nullptr), nullptr);
    // A null tome must not reach deallocate: null is not in the live set, so erase would return 0
    // and fail the test.
    occl::free_tome(nullptr, &a);
}

} // namespace

#include "occl/runtime.h"

namespace {

TEST(OcclTest, TheStandInOccludesNothing) {
    occl::Runtime &kit = occl::runtime();
    const occl::Version v = kit.version();
    EXPECT_EQ(v.major * 10000 + v.minor * 100 + v.revision, 30415);
    EXPECT_EQ(kit.object_count(nullptr), 0u);

    // Separate rows keep the list, the visibility and the segment from overlapping while they are
    // in use together.
    alignas(16) unsigned char blocks[4][64];
    uint32_t ids[4] = {};
    occl::IndexList *list = kit.create_index_list(blocks[0], 32, ids, 4);
    kit.set_index_list_count(list, 9);
    EXPECT_EQ(kit.index_list_count(list), 4u) << "capped at the capacity";
    occl::Visibility *visibility = kit.create_visibility(blocks[1], 64);
    kit.bind_visibility(visibility, nullptr, list, nullptr, nullptr, nullptr);
    EXPECT_EQ(kit.query_portal_visibility(nullptr, 0, visibility, nullptr, 0, -1, nullptr, 0, 16, 4), 0);
    // The count was 4 before the query, so 0 shows that the query resets the bound list and leaves
    // no old entries.
    EXPECT_EQ(kit.index_list_count(list), 0u);

    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    float coverage = -1;
    EXPECT_EQ(kit.test_box(nullptr, lo, hi, &coverage), 2);
    EXPECT_NE(kit.test_shadow_box(nullptr, lo, hi), 0);
    occl::Segment *segment = kit.create_segment(blocks[2], 64);
    kit.set_segment(segment, lo, hi);
    kit.query_segments(nullptr, &segment, 1);
    EXPECT_EQ(kit.segment_result(segment), 1u);
    EXPECT_EQ(kit.create_index_list(blocks[3], 8, ids, 4), nullptr) << "a block too small for the list";
}

} // namespace
