/*
 * Exercises the texture streamer and the streaming policy above it without real files or a
 * renderer: a fake file source serves reads, and the results are read back as reallocation records
 * or straight from the streamer's slots. A pass queues changed requests, updates the streamer
 * against a resource context, collects the records, then releases staging and empties the context,
 * in that order. Policy tests let the manager drive the pass instead. Most expected numbers come
 * from one texture shape: two base mips plus streamable mips of 4096, 1024 and 256 bytes, 5376 in
 * all.
 */
#include "application/rendering/texture_streamer.h"
#include "foundation/memory/memory_globals.h"

#include "application/rendering/resource_streaming_manager.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <map>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Reads from a byte array the test fills; reads finish when the test says so.
struct FakeFileQueue {
    // One opened read. `done` takes the value of `finish_at_once` at the moment of opening, so
    // changing that flag later affects new reads only; a test finishes an older one by setting
    // `done` itself.
    struct Read {
        u64 name;
        u32 offset, size;
        bool done, released;
    };
    static FakeFileQueue &of(void *u) { return *static_cast<FakeFileQueue *>(u); }
    TextureStreamSource source() {
        TextureStreamSource s;
        s.user = this;
        // Ids are counted up before use, so the first read is 1 and 0 is left to mean that the
        // read could not start.
        s.open = [](void *u, u64 name, u32 offset, u32 size) {
            FakeFileQueue &q = of(u);
            if (q.fail_open) return 0u;
            q.reads[++q.last] = {name, offset, size, q.finish_at_once, false};
            return q.last;
        };
        s.is_done = [](void *u, u32 id) { return of(u).reads[id].done; };
        s.read = [](void *u, u32 id, u32 at, void *out, u32 size) {
            FakeFileQueue &q = of(u);
            const Read &r = q.reads[id];
            ++q.chunks;
            // Clips the copy to the readable bytes, which is how a short read is simulated. With
            // `available` at 4196, a request for 5376 bytes from offset 0 returns 4196; one that
            // starts past the end returns 0 rather than wrapping below zero.
            u32 n = size;
            if (r.offset + at + n > q.available)
                n = q.available > r.offset + at ? q.available - r.offset - at : 0;
            for (u32 i = 0; i < n; ++i)
                static_cast<u8 *>(out)[i] = u8(r.offset + at + i);
            return n;
        };
        s.release = [](void *u, u32 id) {
            FakeFileQueue &q = of(u);
            // The lookup has to come before the indexing below, which would insert an entry for an
            // unknown id and hide the bad release.
            if (!q.reads.count(id)) ++q.released_unknown;
            q.reads[id].released = true;
        };
        return s;
    }
    std::map<u32, Read> reads;
    u32 last = 0, chunks = 0;
    u32 available = ~0u; // bytes of streamable data that can be read
    bool finish_at_once = true, fail_open = false;
    u32 released_unknown = 0;
};

// Two base mips, streamable mips of 4096 x 4 ^ k bytes from the largest down.
TextureStreamer::Registration registration(TextureDescription &t, u32 handle, u64 name, u32 streamable,
                                           u32 full = 256) {
    t.resource.handle = handle;
    t.name = name;
    t.mip_levels = 2;
    // The base is the full size halved once per streamable mip: 256 with three of them gives a 32
    // x 32 base holding the last two levels.
    t.width = t.height = full >> streamable;
    TextureStreamer::Registration r = {};
    r.streamable = streamable;
    r.full_width = r.full_height = full;
    u32 offset = 0;
    for (u32 k = 0; k < streamable; ++k) {
        // Each mip starts where the previous one ended, since registration ends the process on a
        // gap. Three mips give offset and size pairs of 0 and 4096, 4096 and 1024, 5120 and 256.
        r.mips[k] = {offset, 4096u >> (2 * k)};
        offset += r.mips[k].size;
    }
    // Copies the description's bytes as they stand, so every field of `t` must be set before this
    // point.
    memcpy(&r.base, &t, sizeof r.base);
    return r;
}

// Owns a streamer wired to the fake queue, plus the context its updates write into. The source
// holds a raw pointer to `files`, which is therefore declared before the streamer and outlives it.
// The suite set-up is inherited, so memory globals are started and shut down once for each suite
// built on this fixture.
class TextureStreamerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    // Replaces any earlier streamer, so a test can choose another buffer size or in-flight limit.
    // Textures registered before the call are gone and must be added again.
    void make(u32 buffer, u32 max_textures) {
        streamer = std::make_unique<TextureStreamer>(buffer, max_textures, files.source());
    }
    void SetUp() override { make(64 * 1024, 4); }
    void TearDown() override {
        streamer.reset();
        context.reset();
    }
    // Registers a texture under the name 1000 + handle, which is why requests for handle 7 are
    // made to 1007. Descriptions are held by pointer so that their addresses stay put as the
    // vector grows. Returns the slot index.
    u32 add(u32 handle, u32 streamable = 3, u32 full = 256) {
        descriptions.emplace_back(std::make_unique<TextureDescription>(allocator));
        streamer->register_texture(
            registration(*descriptions.back(), handle, 1000 + handle, streamable, full));
        return streamer->slot_of(handle);
    }
    // The handle must be registered: for an unknown one `slot_of` gives NONE, which is no valid
    // index.
    const TextureStreamer::Slot &slot(u32 handle) { return streamer->slots[streamer->slot_of(handle)]; }
    const TextureStreamer::ScreenSize &screen(u32 handle) {
        return streamer->screen[streamer->slot_of(handle)];
    }
    // One pass; the context's realloc records, then emptied.
    std::vector<ResourceRecord> frame() {
        streamer->requeue_changed();
        streamer->update(context);
        // Taken before the context is reset, because the reset discards the records.
        std::vector<ResourceRecord> records = records_of(context);
        streamer->release_staging();
        context.reset();
        return records;
    }

    TestAllocator allocator;
    RenderResourceHandleAllocator handles{allocator};
    RenderResourceContext context{{&allocator, &allocator}, handles, nullptr};
    FakeFileQueue files;
    std::unique_ptr<TextureStreamer> streamer;
    std::vector<std::unique_ptr<TextureDescription>> descriptions;
};

TEST_F(TextureStreamerTest, TheStreamerIsItsOwnNamedHeapHoldingItsStagingAndTables) {
    add(1);
    EXPECT_STREQ(streamer->name, "texture_streamer_allocator");
    EXPECT_GE(streamer->allocated_size(streamer->buffer), 64u * 1024u) << "the staging buffer is the heap's";
    EXPECT_GE(streamer->used_size(), 64u * 1024u + sizeof(TextureStreamer::Slot)) << "and so are the tables";
}

TEST_F(TextureStreamerTest, StagingIsFirstFitInUnitsAndFreeingMergesWithBothNeighbours) {
    TextureStreamer &s = *streamer; // 64 units
    TextureStreamer::StagingRange a, b, c;
    // Sizes round up to units of 1024 bytes: 1500 takes units 0 and 1, 1024 takes unit 2, and 10
    // bytes still take the whole of unit 3.
    ASSERT_TRUE(s.allocate_staging(1500, a));
    ASSERT_TRUE(s.allocate_staging(1024, b));
    ASSERT_TRUE(s.allocate_staging(10, c));
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.end, 2u);
    EXPECT_EQ(b.offset, 2048u);
    EXPECT_EQ(b.first, 2u);
    EXPECT_EQ(b.end, 3u);
    EXPECT_EQ(c.offset, 3072u);
    TextureStreamer::Slot holder = {};
    holder.range = a;
    s.free_staging(holder);
    EXPECT_EQ(holder.range.first, TextureStreamer::NONE);
    holder.range = c;
    s.free_staging(holder);
    // Unit 3 joined the free tail, leaving 0 to 2 and 3 to 64 with only unit 2 between them.
    // Freeing that one must therefore join both sides into a single range.
    ASSERT_EQ(s.free_ranges.size(), 2u);
    holder.range = b;
    s.free_staging(holder);
    ASSERT_EQ(s.free_ranges.size(), 1u) << "merged with the ranges before and after";
    EXPECT_EQ(s.free_ranges[0].first, 0u);
    EXPECT_EQ(s.free_ranges[0].end, 64u);
    // One byte over the buffer needs 65 units where 64 exist, so the allocation fails even with
    // everything free.
    EXPECT_FALSE(s.allocate_staging(64 * 1024 + 1, a));
}

TEST_F(TextureStreamerTest, ARequestReadsTheMissingMipsCopiesThemAndReallocatesAtTheNewLevel) {
    add(7); // E 2, D 3, A 5; mips 4096, 1024, 256 bytes
    // Holds the read open so that the reading state can be seen between two passes.
    files.finish_at_once = false;
    streamer->set_requested_level(1007, 4);
    frame();
    ASSERT_EQ(files.reads.size(), 1u);
    // Going from level 2 to 4 needs the 256 and 1024 byte mips only. The 4096 byte mip comes first
    // in the stream and is skipped, so a single read of 1280 bytes starts at 4096.
    EXPECT_EQ(files.reads[1].offset, 4096u) << "entry A - C";
    EXPECT_EQ(files.reads[1].size, 1280u);
    EXPECT_EQ(slot(7).state, u32(TextureStreamer::READING));
    EXPECT_EQ(streamer->in_flight, 1u);
    files.reads[1].done = true;
    // Copied in one chunk and applied in the same pass.
    const std::vector<ResourceRecord> records = frame();
    EXPECT_TRUE(files.reads[1].released);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, u32(RESOURCE_REALLOC_TEXTURE));
    EXPECT_EQ(records[0].at<u32>(4), 7u) << "the old handle";
    EXPECT_EQ(records[0].at<u32>(48 + 20), 128u) << "width shifted by A - C";
    EXPECT_EQ(records[0].at<u32>(48 + 32), 4u) << "mip count";
    ASSERT_EQ(records[0].at<u32>(96), 2u) << "C - B data pointers";
    const u8 *p0 = records[0].at<const u8 *>(104), *p1 = records[0].at<const u8 *>(112);
    EXPECT_EQ(p1 - p0, 1024) << "the second pointer follows the first mip";
    EXPECT_EQ(slot(7).level, 4u);
    EXPECT_EQ(slot(7).state, u32(TextureStreamer::RESIDENT));
    EXPECT_EQ(streamer->in_flight, 0u);
    EXPECT_EQ(streamer->free_ranges[0].end - streamer->free_ranges[0].first, 64u) << "staging released";

    streamer->set_requested_level(1007, 0); // never below D (3)
    const std::vector<ResourceRecord> down = frame();
    EXPECT_EQ(files.reads.size(), 1u) << "dropping mips reads nothing";
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].at<u32>(48 + 32), 3u);
    // A reallocation to fewer mips carries no data pointers, as there is nothing new to upload.
    EXPECT_EQ(down[0].at<u32>(96), 0u);
    EXPECT_EQ(slot(7).level, 3u);
}

TEST_F(TextureStreamerTest, RequestsAreClampedToTheTexturesLevels) {
    add(1);
    struct Case {
        // The cases share one texture and run in order, so it climbs from 2 to 5, stays there,
        // drops to 3 and stays again.
        u32 asked, reached;
    } cases[] = {{99, 5}, {5, 5}, {3, 3}, {1, 3}};
    for (const Case &c : cases) {
        streamer->set_requested_level(1001, c.asked);
        for (int i = 0; i < 4; ++i)
            frame();
        EXPECT_EQ(slot(1).level, c.reached) << c.asked;
    }
    // The pass itself never goes below E.
    streamer->slots[streamer->slot_of(1)].requested = 1;
    streamer->requeue(streamer->slot_of(1));
    frame();
    EXPECT_EQ(slot(1).level, 2u);
}

TEST_F(TextureStreamerTest, NoBufferOrNoTexturesInFlightKeepsRequestsQueued) {
    // Either limit at zero stops streaming: the first pair has no staging to read into, the second
    // allows no texture in flight. The requests wait and are not dropped or failed.
    for (const auto &[buffer, textures] : {std::pair<u32, u32>{0, 4}, {64 * 1024, 0}}) {
        make(buffer, textures);
        files.reads.clear();
        add(1);
        streamer->request_highest_levels();
        frame();
        frame();
        EXPECT_TRUE(files.reads.empty());
        EXPECT_EQ(slot(1).state, u32(TextureStreamer::QUEUED));
    }
}

TEST_F(TextureStreamerTest, OverTheLimitTheMostRecentlySeenThenTheLargestReadFirst) {
    make(64 * 1024, 1);
    add(1);
    add(2);
    add(3);
    // A lower remaining time means seen longer ago, so texture 1 goes last whatever its size.
    // Textures 2 and 3 tie on time, and the larger screen area puts 3 first.
    streamer->slots[streamer->slot_of(1)].keep_alive = 10;
    streamer->screen[streamer->slot_of(2)].area = 0.1f;
    streamer->screen[streamer->slot_of(3)].area = 0.5f;
    files.finish_at_once = false;
    streamer->request_highest_levels();
    frame();
    ASSERT_EQ(files.reads.size(), 1u);
    EXPECT_EQ(files.reads[1].name, 1003u);
    for (u32 h : {1u, 2u})
        EXPECT_EQ(slot(h).state, u32(TextureStreamer::QUEUED));

    // Unregistering while reading lets go of the read and its staging.
    streamer->unregister_texture(3);
    EXPECT_TRUE(files.reads[1].released);
    EXPECT_EQ(streamer->in_flight, 0u);
    EXPECT_EQ(streamer->free_ranges[0].end - streamer->free_ranges[0].first, 64u);
    // With the only in-flight place free again, the next pass starts texture 2, the larger of the
    // two still waiting by the same order.
    frame();
    EXPECT_EQ(files.reads[2].name, 1002u);
}

TEST_F(TextureStreamerTest, CopyingMovesOneChunkAFrame) {
    make(4 * 1024 * 1024, 4);
    add(1, 2, 2048); // mips of 4096 and 1024 bytes: not enough to scale the chunk
    // Sizes are replaced after registration to make the copy long while the texture's dimensions
    // stay as they were. The two mips still touch, and the texture is the first one registered, so
    // it sits in slot 0.
    streamer->slots[0].mips[0] = {0, 1500000};
    streamer->slots[0].mips[1] = {1500000, 100000};
    streamer->request_highest_levels();
    frame();
    frame();
    u32 frames = 0;
    // The bound of 100 only keeps a copy that never completes from hanging the test.
    while (slot(1).state == TextureStreamer::COPYING && frames < 100) {
        frame();
        ++frames;
    }
    // 1600000 bytes in chunks of 32768 x 3.
    EXPECT_EQ(files.chunks, (1600000u + 98303) / 98304);
    EXPECT_EQ(slot(1).level, 4u);
}

TEST_F(TextureStreamerTest, FlushingStagingLeavesResidentTexturesAndFreesTheWholeBuffer) {
    add(1);
    add(2);
    streamer->set_requested_level(1002, 4);
    for (int i = 0; i < 4; ++i)
        frame();
    files.finish_at_once = false;
    streamer->set_requested_level(1001, 5);
    frame();
    ASSERT_EQ(slot(1).state, u32(TextureStreamer::READING));
    streamer->flush_staging();
    EXPECT_EQ(slot(2).state, u32(TextureStreamer::RESIDENT));
    EXPECT_EQ(slot(2).level, 4u);
    EXPECT_EQ(slot(1).state, u32(TextureStreamer::QUEUED));
    // The interrupted texture goes back to asking for the level it already has, so its request for
    // 5 is lost and has to be made again.
    EXPECT_EQ(slot(1).requested, 2u);
    EXPECT_EQ(streamer->in_flight, 0u);
    ASSERT_EQ(streamer->free_ranges.size(), 1u);
    EXPECT_EQ(streamer->free_ranges[0].end, 64u);
}

TEST_F(TextureStreamerTest, AShortReadIsLoggedOnceAndLeavesTheTextureAtItsLevel) {
    CapturedLog log;
    // Ends 100 bytes into the second mip. The request for 5 reads all 5376 bytes from offset 0, so
    // it comes up short, and none of the mips are applied, not even the complete first one.
    files.available = 4096 + 100;
    add(1);
    streamer->set_requested_level(1001, 5);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_TRUE(log.contains("Texture `")) << log.text;
    EXPECT_EQ(slot(1).level, 2u);
    EXPECT_EQ(slot(1).state, u32(TextureStreamer::RESIDENT));
    EXPECT_EQ(streamer->in_flight, 0u);
    EXPECT_EQ(streamer->free_ranges[0].end - streamer->free_ranges[0].first, 64u);
    EXPECT_EQ(files.reads.size(), 1u) << "not retried every frame";

    // A read that cannot start is the same failure, and no request is released for it.
    files.fail_open = true;
    streamer->set_requested_level(1001, 5);
    frame();
    EXPECT_EQ(slot(1).state, u32(TextureStreamer::RESIDENT));
    EXPECT_EQ(streamer->in_flight, 0u);
    // Releasing the 0 returned by the failed open would be counted here, as no read has that id.
    EXPECT_EQ(files.released_unknown, 0u);
}

// Levels that do not fit the staging buffer at once stream in pieces that do, the smallest first;
// a level larger than the whole buffer is said once, naming the texture, and the texture keeps
// the levels it reached.
TEST_F(TextureStreamerTest, LevelsLargerThanTheStagingBufferStreamInPiecesThatFitIt) {
    // A piece is a run of neighbouring mips read together, starting from the smallest missing one.
    // With 2048 bytes, 256 + 1024 fit as one piece; with 1024 bytes they do not, so each is read
    // alone.
    struct Case {
        u32 buffer;
        std::vector<std::pair<u32, u32>> reads; // offset and size of each piece
        std::vector<u32> levels;                // the mip count each piece's reallocation reaches
        u32 reached;
        bool too_large;
    } cases[] = {
        {64 * 1024, {{0, 5376}}, {5}, 5, false},                 // every level at once
        {4 * 1024, {{4096, 1280}, {0, 4096}}, {4, 5}, 5, false}, // 1024 + 256, then 4096 alone
        {1024, {{5120, 256}, {4096, 1024}}, {3, 4}, 4, true},    // 256, 1024, and 4096 never
        {2048, {{4096, 1280}}, {4}, 4, true},
    };
    for (const Case &c : cases) {
        CapturedLog log;
        make(c.buffer, 4);
        files.reads.clear();
        // Restarting the ids makes the map's order the order in which this case's reads were
        // opened.
        files.last = 0;
        add(1); // mips of 4096, 1024 and 256 bytes over two base mips
        streamer->set_requested_level(1001, 5);
        std::vector<u32> levels;
        for (int i = 0; i < 8; ++i)
            for (const ResourceRecord &r : frame())
                levels.push_back(r.at<u32>(48 + 32));
        std::vector<std::pair<u32, u32>> reads;
        for (const auto &[id, read] : files.reads)
            reads.push_back({read.offset, read.size});
        EXPECT_EQ(reads, c.reads) << c.buffer;
        EXPECT_EQ(levels, c.levels) << c.buffer;
        EXPECT_EQ(slot(1).level, c.reached) << c.buffer;
        EXPECT_EQ(slot(1).state, u32(TextureStreamer::RESIDENT)) << c.buffer;
        EXPECT_EQ(streamer->in_flight, 0u);
        // Units are 1024 bytes, so one free range of this length covers the whole buffer.
        EXPECT_EQ(streamer->free_ranges[0].end - streamer->free_ranges[0].first, c.buffer / 1024)
            << "every piece's staging freed";
        EXPECT_EQ(log.contains("cannot fit"), c.too_large) << c.buffer << log.text;
        if (!c.too_large) continue;
        const std::string size = std::to_string(c.buffer);
        EXPECT_TRUE(log.contains("Texture `")) << log.text;
        EXPECT_TRUE(log.contains("its 256 x 256 level (4096 bytes) cannot fit the " + size +
                                 "-byte staging buffer (streaming_buffer_size); it keeps " +
                                 std::to_string(c.reached) + " of 5 levels"))
            << log.text;
        // Asked again, it says nothing more and reads nothing.
        streamer->set_requested_level(1001, 5);
        frame();
        frame();
        EXPECT_EQ(files.reads.size(), c.reads.size());
        // The first and last occurrence being the same position means the message appears exactly
        // once, even after the second request.
        EXPECT_EQ(log.text.find("cannot fit"), log.text.rfind("cannot fit")) << "said once";
    }
}

// A texture asked again while it reads is queued holding its staging: flushing the staging buffer
// frees that too, so freeing it later cannot give the same units out twice.
TEST_F(TextureStreamerTest, FlushingStagingForgetsTheStagingOfATextureQueuedWhileReading) {
    files.finish_at_once = false;
    add(1);
    add(2);
    streamer->set_requested_level(1001, 5);
    frame();
    ASSERT_EQ(slot(1).state, u32(TextureStreamer::READING));
    // Asking again moves the slot from reading to queued while the first read still owns its
    // units, so a flush that looked only at reading or copying slots would miss them.
    streamer->set_requested_level(1001, 4); // queued again, its staging still held
    streamer->flush_staging();
    files.finish_at_once = true;
    streamer->set_requested_level(1002, 5);
    for (int i = 0; i < 6; ++i)
        frame();
    // The first read was opened unfinished and is never marked done, so level 4 comes from a new
    // read. Unlike a texture flushed while reading, one already queued keeps its request.
    EXPECT_EQ(slot(1).level, 4u);
    EXPECT_EQ(slot(2).level, 5u);
    ASSERT_EQ(streamer->free_ranges.size(), 1u);
    EXPECT_EQ(streamer->free_ranges[0].first, 0u);
    EXPECT_EQ(streamer->free_ranges[0].end, 64u) << "no unit freed twice";
}

TEST_F(TextureStreamerTest, StreamedMipsThatAreNotContiguousEndTheProcessNamingTheTexture) {
    CrashCapture crash;
    TextureDescription t(allocator);
    TextureStreamer::Registration r = registration(t, 1, IdString64("textures/crate").id(), 3);
    // Mip 0 ends at 4096 and mip 1 now starts at 4100, leaving a gap of four bytes.
    r.mips[1].offset += 4;
    crash.exit_code_of([&] { streamer->register_texture(r); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, testing::HasSubstr("not contiguous"));
    // The check comes before a slot is taken, so the rejected texture leaves nothing registered.
    EXPECT_EQ(streamer->slot_of(1), TextureStreamer::NONE);
}

TEST_F(TextureStreamerTest, AllLevelsLoadedAnswersFromWhatTheLastPassPublished) {
    add(1);
    add(2);
    const u32 both[] = {1, 2}, unknown[] = {99};
    EXPECT_TRUE(streamer->all_levels_loaded(both, 2)) << "nothing published yet";
    EXPECT_TRUE(streamer->all_levels_loaded(nullptr, 0)) << "no streamable textures";
    frame();
    EXPECT_FALSE(streamer->all_levels_loaded(both, 2));
    streamer->set_requested_level(1001, 5);
    streamer->set_requested_level(1002, 5);
    // The steps of `frame` are written out here to look between the update and `release_staging`,
    // which is what publishes the new levels.
    streamer->requeue_changed();
    streamer->update(context);
    EXPECT_FALSE(streamer->all_levels_loaded(both, 2)) << "applied, not yet published";
    streamer->release_staging();
    EXPECT_TRUE(streamer->all_levels_loaded(both, 2));
    // A handle the streamer does not know counts as loaded, so it cannot hold up a caller that
    // waits for a set.
    EXPECT_TRUE(streamer->all_levels_loaded(unknown, 1));
}

// The policy over a streamer whose reads finish at once.
class StreamingPolicyTest : public TextureStreamerTest {
protected:
    void SetUp() override {
        TextureStreamerTest::SetUp();
        manager = {};
        manager.streamer = streamer.get();
        manager.pool_size = 1u << 30;
        manager.automatic = 1;
    }
    // The manager's frame runs the streamer's pass itself. Staging release and context reset
    // remain with the caller, as in the base fixture.
    void step(float dt = 1.0f / 30) {
        manager.frame(dt, context);
        streamer->release_staging();
        context.reset();
    }
    // Four steps let requests finish and add only about 0.13 seconds of ageing, little beside the
    // 90 second keep-alive time.
    void settle() {
        for (int i = 0; i < 4; ++i)
            step();
    }
    // Sizes are in view units where 2 spans the whole view: at 1280 x 720 a size of 1 is 640 x 360
    // pixels.
    void see(u32 handle, float size) { manager.note_visible(0, 0, size, size, &handle, 1); }

    ResourceStreamingManager manager;
};

TEST_F(StreamingPolicyTest, OverBudgetTheLeastRecentlySeenAndSmallestDropFirst) {
    for (u32 h : {1u, 2u, 3u})
        add(h);
    streamer->request_highest_levels();
    settle();
    // Only streamed bytes are counted; the base mips add nothing.
    EXPECT_EQ(manager.estimate(), 3u * 5376);
    streamer->slots[streamer->slot_of(1)].keep_alive = 50;
    streamer->screen[streamer->slot_of(2)].area = 0.2f;
    streamer->screen[streamer->slot_of(3)].area = 0.1f;
    // Just 100 bytes over, yet texture 1 gives up all 5376 of its bytes, which leaves 2 and 3
    // untouched at 10752.
    manager.pool_size = 3 * 5376 - 100;
    step();
    // A level is never under 2, so a sum of 2 means the drop is already applied and no request is
    // left pending.
    EXPECT_EQ(slot(1).requested + slot(1).level, 2u + 0) << "unseen for a while: straight to E";
    EXPECT_EQ(slot(3).level, 5u);
    settle();
    EXPECT_EQ(slot(1).level, 2u);
    EXPECT_EQ(slot(2).level, 5u);
    EXPECT_EQ(slot(3).level, 5u);
    EXPECT_LE(manager.estimate(), manager.pool_size);

    // Walks repeat until the budget holds.
    manager.pool_size = 300;
    settle();
    EXPECT_LE(manager.estimate(), 300u);

    manager.pool_size = 0;
    manager.pool_override = 1;
    streamer->request_highest_levels();
    settle();
    EXPECT_EQ(manager.estimate(), 3u * 5376) << "the override lets usage stay over budget";
}

TEST_F(StreamingPolicyTest, UnseenTexturesFallBackAfterTheKeepAliveTimeAndSeeingRestoresIt) {
    add(1);
    streamer->request_highest_levels();
    settle();
    // 89 seconds plus the settling time stays just under 90, so the texture still holds every
    // level.
    for (int i = 0; i < 89; ++i)
        step(1.0f);
    EXPECT_EQ(slot(1).level, 5u);
    see(1, 2.0f);
    manager.request_from_screen(1280, 720);
    EXPECT_EQ(slot(1).keep_alive, 90.0f);
    for (int i = 0; i < 89; ++i)
        step(1.0f);
    EXPECT_EQ(slot(1).level, 5u);
    // These two steps bring the unseen time to 91 seconds, past the limit, and the texture falls
    // straight to its base.
    step(1.0f);
    step(1.0f);
    EXPECT_EQ(slot(1).level, 2u);
}

TEST_F(StreamingPolicyTest, TheScreenSizeSetsTheRequestWhichItNeverLowers) {
    add(1); // 256 x 256, A = 5
    see(1, 1.0f);
    see(1, 0.1f);                           // the larger instance counts
    manager.request_from_screen(1280, 720); // 640 x 360 pixels: larger than the texture
    EXPECT_EQ(slot(1).requested, 5u);
    EXPECT_EQ(screen(1).half_width, 0.5f);
    // Making the requests clears the sizes gathered since the last call, so each round starts from
    // what was seen after it.
    EXPECT_EQ(screen(1).seen, 0.0f);

    see(1, 0.001f);
    manager.request_from_screen(1280, 720);
    EXPECT_EQ(slot(1).requested, 5u) << "not lowered";

    add(2);
    see(2, 0.1f); // 64 x 36 pixels: 256 halves to 32 at level 2, so level 3 is asked
    manager.request_from_screen(1280, 720);
    EXPECT_EQ(slot(2).requested, 3u);
    EXPECT_EQ(slot(2).state, u32(TextureStreamer::QUEUED));

    // Resident at every level (a script's request), then seen small: its level is its request.
    add(3);
    streamer->set_requested_level(1003, 5);
    settle();
    ASSERT_EQ(slot(3).level, 5u);
    see(3, 0.001f);
    manager.request_from_screen(1280, 720);
    EXPECT_EQ(slot(3).state, u32(TextureStreamer::RESIDENT));
    settle();
    EXPECT_EQ(slot(3).level, 5u) << "not lowered";
}

TEST_F(StreamingPolicyTest, WithAutomaticOffOnlyScriptRequestsRun) {
    add(1);
    manager.automatic = 0;
    manager.pool_size = 0;
    see(1, 1.0f);
    manager.request_from_screen(1280, 720);
    EXPECT_EQ(screen(1).seen, 0.0f);
    EXPECT_EQ(slot(1).requested, 0u);
    streamer->set_requested_level(1001, 5);
    // One step of 100 seconds would outlast the keep-alive time if ageing ran, and the pool of 0
    // would force a drop if the budget were applied.
    for (int i = 0; i < 4; ++i)
        step(100.0f);
    EXPECT_EQ(slot(1).level, 5u) << "no budget, no ageing";
    EXPECT_EQ(slot(1).keep_alive, 90.0f);
}

} // namespace
