/*
 * Checks how compiled stories are validated when a level loads and how they are then read in place
 * from the level's block. Loaded writes a level around a story table, runs the real load and keeps
 * either the block or the message of the refusal. The damage test patches single words of a sound
 * story and expects the load to stop with a matching fault; the last test also calls the checks
 * directly on tiny hand-made buffers. Stories of another version are accepted but not read.
 */
#include "application/level/level_resource.h"
#include "application/story/story_data.h"
#include "game_data/level_writer.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/crash_capture.h"
#include "support/story_writer.h"
#include "support/test_allocator.h"

#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

const IdString64 LEVEL_NAME("levels/story");

// One story of every part: two curves, extra units, two tracks and a clip.
StoryWriter full_story() {
    StoryWriter w;
    w.curves = {StoryWriter::channel(0, 0, 0, {{0, 1}, {1, 2}})};
    StoryWriter::Curve q;
    q.kind = 1;
    q.dimension = 4;
    // A key is its time followed by four floats, so the last 1 is w, five floats per key in all.
    q.keys = {{0, 0, 0, 0, 1}};
    w.curves.push_back(q);
    w.extra_units = {3, 4};
    // Two tracks of different event counts, so that finding the second depends on the length of
    // the first; its cursor of 1 is within its two events.
    w.tracks = {{1, 0, {0.5f}}, {2, 1, {0.1f, 0.2f}}};
    w.clips = {{0x99, 0, 0.0f, 1.0f, 1}};
    return w;
}

// The block a level load makes of these stories; null when the load refused it, with `message` set.
struct Loaded {
    // Each pair is a story's name and its bytes. `block` is set only if the load returns, so a
    // refused load leaves it null.
    explicit Loaded(const std::vector<std::pair<u32, std::vector<u8>>> &stories) {
        LevelWriter w;
        w.stories = StoryWriter::table(stories);
        CrashCapture crash;
        crash.exit_code_of([&] {
            // The archive is gone once this body ends, while the tests go on reading the stories
            // out of the block.
            ArchiveOver in(a, w.write());
            block = level_resource::load(nullptr, &LEVEL_NAME, in.archive, a, nullptr);
            // Ends the body the same way as a fatal error would; a captured report then tells the
            // two outcomes apart.
            throw ProcessExit{0};
        });
        if (!crash.reports.empty()) message = crash.reports[0].message;
    }
    // The block came from `a`, which is still alive here because members are destroyed after this
    // body. Pointers into the block must not outlive this object.
    ~Loaded() {
        if (block) level_resource::destroy(nullptr, block, a, nullptr);
    }
    // The offset of the story table within the block, needed by each lookup next to the block
    // itself.
    u32 table() const { return level_resource::header(block).stories; }
    BoundedAllocator a;
    void *block = nullptr;
    std::string message;
};

TEST(StoryData, ALevelsStoriesAreFoundByNameAndReadInPlace) {
    const std::vector<u8> first = full_story().write();
    StoryWriter other;
    other.end = 9;
    Loaded level({{11, first}, {22, other.write()}});
    ASSERT_NE(level.block, nullptr) << level.message;
    // The result is an index into the table, not an offset: name 22 was written second.
    EXPECT_EQ(story_data::find(level.block, level.table(), 22), 1u);
    EXPECT_EQ(story_data::find(level.block, level.table(), 33), u32(story_data::NO_STORY));
    const void *story = story_data::story(level.block, level.table(), 1);
    EXPECT_EQ(story_data::header(story).end, 9.0f);
    const void *s = story_data::story(level.block, level.table(), 0);
    EXPECT_EQ(story_data::curves(s)[1].kind, 1u);
    // Index 4 from the curve's first float skips the time and x, y, z, and so lands on w.
    EXPECT_EQ(story_data::key_area(s)[story_data::curves(s)[1].key_offset + 4], 1.0f);
    EXPECT_EQ(story_data::extra_units(s)[1], 4u);
    // Each track takes 12 bytes and 4 for every event time: 12 + 4 for the first, 12 + 8 for the
    // second.
    EXPECT_EQ(story_data::tracks_size(s), 12u + 4 + 12 + 8);
    const StoryClip clip = story_data::clip(s, 0);
    EXPECT_EQ(clip.animation, 0x99u);
    EXPECT_EQ(clip.duration, 1.0f);
    EXPECT_EQ(clip.loop, 1);
}

TEST(StoryData, ADamagedStoryStopsTheLevelLoadNamingTheLevel) {
    using Change = std::function<void(StoryWriter &, std::vector<u8> &)>;
    // Makes a change that overwrites the 32-bit word at a byte offset. The writer argument goes
    // unused, since the damage is done to the finished bytes.
    auto set = [](u32 offset, u32 value) {
        return [=](StoryWriter &, std::vector<u8> &b) { memcpy(b.data() + offset, &value, 4); };
    };
    const std::vector<u8> sound = full_story().write();
    auto word = [&](u32 offset) { return LevelWriter::word_at(sound, offset); };
    // The header takes 40 bytes and a curve record 68, so this is the quaternion curve. Within a
    // record the key count is at 48, the dimension at 52 and the key offset at 64.
    const u32 second_curve = 40 + 68;
    const struct {
        const char *what;
        Change change;
        const char *fault;
    } cases[] = {
        {"more curves than bytes", set(4, 1000), "more story curves than bytes"},
        {"a curve without keys", set(second_curve + 48, 0), "without keys"},
        {"a quaternion curve of three floats a key", set(second_curve + 52, 3), "too short for its kind"},
        {"keys past the key area", set(second_curve + 64, 100000), "keys lie outside"},
        {"more keys than floats", set(second_curve + 48, 0x40000000), "keys lie outside"},
        {"a huge dimension", set(second_curve + 52, 0xFFFFFFFF), "keys lie outside"},
        {"extra units past the end", set(8, 1000), "unit list outside"},
        {"tracks past the end", set(12, 1000), "a story event"},
        {"an event count past the end", set(word(24) + 8, 1000), "event track outside"},
        {"a cursor past its events", set(word(24) + 4, 2), "cursor outside its track"},
        {"unaligned tracks", set(24, word(24) + 2), "out of alignment"},
        {"clips past the end", set(16, 2), "clips outside"},
    };
    for (const auto &c : cases) {
        StoryWriter w = full_story();
        std::vector<u8> bytes = sound;
        c.change(w, bytes);
        // The damaged story comes second, so a check that looked at the first story only would let
        // it through.
        Loaded level({{1, StoryWriter().write()}, {2, bytes}});
        EXPECT_EQ(level.block, nullptr) << c.what;
        EXPECT_THAT(level.message, HasSubstr(std::string("Corrupt resource: the compiled `level` data of `") +
                                             LEVEL_NAME.to_string()))
            << c.what;
        EXPECT_THAT(level.message, HasSubstr(c.fault)) << c.what;
    }
}

TEST(StoryData, TheTableMustHoldItsStoriesAndOtherVersionsAreLeftUnread) {
    std::vector<u8> old = StoryWriter().write();
    old[0] = 6;
    // The low byte of the curve count: 255 curves in a story that has none would be refused if the
    // version were not looked at first.
    old[4] = 0xFF; // curves that would not fit, never read
    Loaded level({{5, old}});
    ASSERT_NE(level.block, nullptr) << level.message;
    EXPECT_FALSE(story_data::is_readable(story_data::story(level.block, level.table(), 0)));

    // Four bytes less than the 40 of the header.
    EXPECT_THAT(story_data::check(StoryWriter().write().data(), 36), HasSubstr("shorter than its header"));
    // A table at 4 of one story named 9 starting right after it, at 16.
    auto table = [](u32 offset, u32 version) { return std::vector<u32>{0, 1, 9, offset, version}; };
    // Each buffer is 20 bytes, so a story at 16 has room for its version word only. That is too
    // short for version 7 but enough for version 6, of which nothing more is read. An offset of 1
    // puts the story at 17.
    const std::vector<u32> short_story = table(0, 7), unaligned = table(1, 7), other = table(0, 6);
    EXPECT_THAT(story_data::check_table(short_story.data(), 20, 0), testing::IsNull()) << "0: no table";
    // Eight bytes end right after the story count, before the one entry it promises.
    EXPECT_THAT(story_data::check_table(short_story.data(), 8, 4), HasSubstr("story table outside"));
    EXPECT_THAT(story_data::check_table(short_story.data(), 20, 4), HasSubstr("shorter than its header"));
    EXPECT_THAT(story_data::check_table(unaligned.data(), 20, 4), HasSubstr("a story outside"));
    EXPECT_THAT(story_data::check_table(other.data(), 20, 4), testing::IsNull());
}

} // namespace
} // namespace tarrowen::test
