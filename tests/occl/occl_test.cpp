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
    occl::free_tome(nullptr, &a);
}

} // namespace
