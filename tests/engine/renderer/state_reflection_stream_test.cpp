/*
 * Checks that a state reflection stream makes update streams on demand and empties them on reset,
 * and that a viewport writes its rectangle as one record into update stream 0. The viewport
 * reaches the stream through a pointer to a pointer, and writes nothing while that is unset.
 */
#include "engine/renderer/state_reflection_stream.h"
#include "engine/renderer/viewport.h"
#include "support/test_allocator.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {
namespace {

TEST(StateReflectionStreamTest, ResetEmptiesTheStreamsInUseAndKeepsTheirCapacity) {
    TestAllocator allocator;
    {
        StateReflectionStream s(allocator);
        EXPECT_EQ(s.id, 0xFFFFFFFFu);
        EXPECT_EQ(s.streams_in_use, 1u);
        EXPECT_EQ(s.create_stream.capacity, 1024u);
        EXPECT_STREQ(s.update_allocator.name, "update");

        u8 bytes[2000] = {};
        // 2000 bytes exceed 1024, so this stream has to grow, and the reset must then keep the
        // larger capacity.
        memcpy(s.update_stream(0).write(1, sizeof(bytes), 4), bytes, sizeof(bytes));
        // Asking for index 2 brings the count in use to three, although index 1 is never written.
        s.update_stream(2).write(1, 4, 4);
        s.create_stream.write(0, 8, 4);
        s.id = 7;
        EXPECT_EQ(s.streams_in_use, 3u);
        const u32 grown = s.update_stream(0).capacity;
        EXPECT_GT(grown, 1024u);

        s.reset();
        EXPECT_EQ(s.streams_in_use, 1u);
        EXPECT_EQ(s.id, 0xFFFFFFFFu);
        EXPECT_EQ(s.update_streams.size(), 3u);
        for (CommandStream *u : s.update_streams)
            EXPECT_EQ(u->size, 0u);
        EXPECT_EQ(s.update_streams[0]->capacity, grown);
        EXPECT_EQ(s.create_stream.size, 0u);
    }
    // The inner scope has destroyed the stream by now, so a block it failed to free would show
    // here.
    EXPECT_TRUE(allocator.blocks.empty());
}

TEST(StateReflectionStreamTest, SetRectReflectsTheRectangle) {
    TestAllocator allocator;
    StateReflectionStream s(allocator);
    StateReflectionStream *current = &s;
    ViewportTemplate t(allocator);
    Viewport v(t, allocator);
    Viewport::class_id = 21;
    v.set_rect(1, 2, 3, 4); // not reflected without a writer
    EXPECT_EQ(s.update_stream(0).size, 0u);

    v.state_writer = &current;
    v.set_rect(0.5f, 0.25f, 0.5f, 0.75f);
    CommandStream &stream = s.update_stream(0);
    CommandRecord r;
    ASSERT_TRUE(stream.next_record(r));
    EXPECT_EQ(r.kind, 0u);
    u32 ids[2];
    float rect[4];
    memcpy(ids, r.payload, 8);
    // The payload is two 4-byte ids followed by four floats, hence the offset of 8.
    memcpy(rect, static_cast<u8 *>(r.payload) + 8, 16);
    EXPECT_EQ(ids[0], 21u);
    EXPECT_EQ(ids[1], 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{0.5f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(std::vector<float>(v.rect, v.rect + 4), (std::vector<float>{0.5f, 0.25f, 0.5f, 0.75f}));
    EXPECT_FALSE(stream.next_record(r));
    // The class id is static and outlives this test, so it is put back to 0.
    Viewport::class_id = 0;
}

} // namespace
} // namespace tarrowen::test
