/*
 * Checks a buffer that keeps messages sorted by priority, packed within limits of 20 entries and
 * 256 bytes. The contents are read back through `messages`, which also verifies that offsets leave
 * no gaps and priorities do not fall. The tests fill the buffer up to one of its limits and see
 * which entries give way to a new one.
 */
#include "foundation/utility/priority_buffer.h"
#include "support/test_allocator.h"

#include <string>
#include <vector>

using namespace tarrowen;

namespace {

struct Message {
    float priority;
    std::string text;
    bool operator==(const Message &o) const { return priority == o.priority && text == o.text; }
};

// The messages in entry order; checks that the bytes are packed in that order.
std::vector<Message> messages(const PriorityBuffer &b) {
    std::vector<Message> out;
    u32 offset = 0;
    for (u32 i = 0; i < b.count; ++i) {
        const PriorityEntry &e = b.entries[i];
        EXPECT_EQ(e.offset, offset) << "entry " << i;
        if (i > 0) {
            EXPECT_LE(b.entries[i - 1].priority, e.priority);
        }
        out.push_back({e.priority, std::string(reinterpret_cast<const char *>(b.bytes) + e.offset, e.size)});
        offset += e.size;
    }
    // The sizes must add up to `used`, so the bytes of dropped entries have to be reclaimed.
    EXPECT_EQ(offset, b.used);
    return out;
}

bool insert(PriorityBuffer &b, const std::string &text, float priority) {
    return b.insert(text.data(), u32(text.size()), priority);
}

} // namespace

TEST(PriorityBuffer, KeepsAscendingPriorityAndArrivalOrderWithinOnePriority) {
    test::TestAllocator a;
    {
        PriorityBuffer b(a);
        EXPECT_TRUE(insert(b, "c1", 3.0f));
        EXPECT_TRUE(insert(b, "a1", 1.0f));
        EXPECT_TRUE(insert(b, "c2", 3.0f));
        EXPECT_TRUE(insert(b, "b", 2.0f));
        // It goes behind a1 and in front of b, so the entries and bytes from b onwards have to
        // move up.
        EXPECT_TRUE(insert(b, "a2", 1.0f));
        EXPECT_TRUE(insert(b, "d", 4.0f));
        EXPECT_EQ(messages(b),
                  (std::vector<Message>{{1, "a1"}, {1, "a2"}, {2, "b"}, {3, "c1"}, {3, "c2"}, {4, "d"}}));
    }
    // The inner scope has destroyed the buffer, which must have returned its memory by now.
    EXPECT_TRUE(a.blocks.empty());
}

TEST(PriorityBuffer, FullOfEntriesDropsTheOldestLowestForAHigherPriority) {
    test::TestAllocator a;
    PriorityBuffer b(a);
    std::vector<Message> expected;
    // The 20 texts take 10 * 1 + 10 * 2 = 30 bytes, so the entry limit is reached long before the
    // byte limit.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(insert(b, std::to_string(i), 1.0f));
        expected.push_back({1.0f, std::to_string(i)});
    }
    EXPECT_FALSE(insert(b, "low", 0.5f));
    EXPECT_EQ(messages(b), expected);

    EXPECT_TRUE(insert(b, "high", 2.0f));
    expected.erase(expected.begin());
    expected.push_back({2.0f, "high"});
    EXPECT_EQ(messages(b), expected);
    // Equal priority counts as room to be made.
    EXPECT_TRUE(insert(b, "same", 1.0f));
    EXPECT_EQ(b.count, 20u);
    // "0" made room for "high" and "1" for "same", so "2" is now the oldest of the lowest
    // priority.
    EXPECT_EQ(messages(b)[0].text, "2");
}

TEST(PriorityBuffer, FullOfBytesDropsOnlyAsManyAsNeededAndNeverAHigherPriority) {
    const std::string quarter(64, 'q');
    struct Case {
        u32 size;
        float priority;
        bool stored;
        std::vector<float> left; // priorities held afterwards
    } cases[] = {
        {100, 2.5f, true, {2.5f, 3, 4}}, // two dropped: one would leave 192 + 100 bytes
        {64, 9.0f, true, {2, 3, 4, 9}},
        {100, 1.5f, false, {1, 2, 3, 4}}, // would have to drop priority 2
        {257, 9.0f, false, {1, 2, 3, 4}}, // too large for the whole buffer
        {0xFFFFFFF0u, 9.0f, false, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        test::TestAllocator a;
        PriorityBuffer b(a);
        for (float p : {1.0f, 2.0f, 3.0f, 4.0f})
            ASSERT_TRUE(insert(b, quarter, p));
        ASSERT_EQ(b.used, 256u);
        // The data stops at 1024 bytes although the last case claims far more, so insert must
        // refuse by size before it reads. In 32 bits 256 + 0xFFFFFFF0 wraps to 240, which would
        // seem to fit.
        std::vector<u8> data(c.size < 1024 ? c.size : 1024, 'n');
        // A refused insert changes nothing: at priority 1.5 even the entry of priority 1 stays,
        // because dropping it alone would not make enough room.
        EXPECT_EQ(b.insert(data.data(), c.size, c.priority), c.stored) << c.size << " @ " << c.priority;
        std::vector<float> left;
        for (const Message &m : messages(b))
            left.push_back(m.priority);
        EXPECT_EQ(left, c.left) << c.size << " @ " << c.priority;
        EXPECT_LE(b.used, 256u);
    }
    test::TestAllocator a;
    PriorityBuffer empty(a);
    EXPECT_FALSE(insert(empty, std::string(257, 'x'), 1.0f));
    EXPECT_EQ(empty.count, 0u);
}
