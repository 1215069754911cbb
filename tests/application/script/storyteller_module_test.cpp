/*
 * Plays level stories through the script module and checks their time, looping, effect on a unit
 * and errors. The fixture writes a level with two stories into memory, loads it as a resource and
 * leaves the storyteller and the level in Lua globals. Tests start a story, advance the world
 * frame by frame and read the result back through script calls. Most times are multiples of 0.25,
 * which floats hold exactly, so they can be compared as text.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/scene/material.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/script_world.h"
#include "support/story_writer.h"

#include <gmock/gmock.h>

// The `Storyteller` module on the world's storyteller, over "levels/story": one crate and the story
// "slide", which moves it along x from 0 at 0 s to 8 at 4 s, and "old", of version 6.
namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

class StorytellerModuleTest : public ScriptWorldTest {
protected:
    StorytellerModuleTest() : material(memory_globals::default_allocator(), nullptr), materials(&material) {
        resources.register_type("level");
        // Both names lead to the same stand-alone material, which must outlive the level.
        add_resource("material", "core/editor_slave/materials/prototype_set", &materials);
        add_resource("material", "core/editor_slave/materials/volume", &materials);
        add_unit("units/crate");
        LevelWriter w;
        LevelWriter::Unit crate;
        crate.id = 1;
        crate.resource = IdString64("units/crate").id();
        w.units = {crate};
        StoryWriter slide;
        slide.start = 0;
        slide.end = 4;
        // The keys are pairs of time and value, here 0 at 0 s and 8 at 4 s.
        slide.curves = {StoryWriter::channel(0, 0, 0, {{0, 0}, {4, 8}})};
        StoryWriter old;
        old.version = 6;
        // Stories are keyed by the hash of their name. The one with the old version does not stop
        // the level from loading; it is refused when a script plays it.
        w.stories = StoryWriter::table(
            {{IdString32("slide").id(), slide.write()}, {IdString32("old").id(), old.write()}});
        ArchiveOver in(allocator, w.write());
        const IdString64 id("levels/story");
        block = level_resource::load(nullptr, &id, in.archive, allocator, nullptr);
        add_resource("level", "levels/story", block);
        EXPECT_EQ(run("S = tarrowen.Storyteller teller = tarrowen.World.storyteller(world) "
                      "level = tarrowen.World.load_level(world, 'levels/story')"),
                  "");
    }
    // Levels use the loaded block, so they have to go before it is freed.
    ~StorytellerModuleTest() override {
        while (!world->levels.empty())
            world->destroy_level(world->levels.back());
        level_resource::destroy(nullptr, block, allocator, nullptr);
    }

    // Frames of `dt` until `frames` have run.
    void frames(int frames, float dt) {
        for (int i = 0; i < frames; ++i)
            next_frame(dt);
    }

    Material material;
    // Holds the address of `material`, which is declared first and so is built before it and
    // destroyed after it.
    SingleMaterialResource materials;
    void *block = nullptr;
};

// Play ids count from 0. Story `a` runs three frames alone and reaches 0.75; after one more frame
// with `b` it is at 1 and `b` at 0.25. Once `a` is stopped, reading its time or length is an
// error, while the setters ignore it.
TEST_F(StorytellerModuleTest, TwoPlaysAdvanceApartAndStopAlone) {
    ASSERT_EQ(run("a = S.play_level_story(teller, level, 'slide')"), "");
    EXPECT_EQ(eval("return S.time(teller, a)"), "0");
    frames(3, 0.25f);
    ASSERT_EQ(run("b = S.play_level_story(teller, level, 'slide')"), "");
    frames(1, 0.25f);
    EXPECT_EQ(eval("return a .. ' ' .. b .. ' ' .. S.time(teller, a) .. ' ' .. S.time(teller, b)"),
              "0 1 1 0.25");
    EXPECT_EQ(eval("return S.length(teller, a)"), "4");
    ASSERT_EQ(run("S.stop(teller, a)"), "");
    EXPECT_EQ(eval("return tostring(S.is_playing(teller, a)) .. tostring(S.is_playing(teller, b))"),
              "falsetrue");
    for (const char *f : {"time", "length"})
        EXPECT_THAT(run(std::string("S.") + f + "(teller, a)"),
                    HasSubstr("Cannot get time of non-playing story"));
    // Setters on a story that is gone do nothing.
    EXPECT_EQ(run("S.set_speed(teller, a, 2) S.set_time(teller, a, 1) S.set_loop_mode(teller, a, S.LOOP)"),
              "");
}

TEST_F(StorytellerModuleTest, LoopWrapsToTheRangeStartAndPingPongTurnsAtZero) {
    ASSERT_EQ(run("a = S.play_level_story(teller, level, 'slide') S.set_loop_mode(teller, a, S.LOOP) "
                  "S.set_loop_range(teller, a, 2, 4) S.set_time(teller, a, 3.9)"),
              "");
    // 3.9 + 0.2 passes the end at 4, and the story restarts at exactly 2: the 0.1 beyond the end
    // is dropped.
    next_frame(0.2f);
    EXPECT_EQ(eval("return S.time(teller, a)"), "2");

    ASSERT_EQ(run("b = S.play_level_story(teller, level, 'slide') S.set_loop_mode(teller, b, S.PING_PONG) "
                  "S.set_time(teller, b, 0.5) S.set_speed(teller, b, -1)"),
              "");
    // From 0.5 at speed -1, two frames end at 0. Reaching 0 does not turn the story yet; the next
    // frame goes to -0.25 and turns it, and two frames forward give 0.25.
    frames(2, 0.25f);
    EXPECT_EQ(eval("return S.time(teller, b)"), "0");
    next_frame(0.25f);
    EXPECT_EQ(eval("return S.time(teller, b)"), "-0.25") << "the step that passes 0 turns the story";
    frames(2, 0.25f);
    EXPECT_EQ(eval("return S.time(teller, b)"), "0.25");
}

TEST_F(StorytellerModuleTest, ThePlayedStoryMovesTheLevelUnit) {
    ASSERT_EQ(run("a = S.play_level_story(teller, level, 'slide') crate = tarrowen.Level.units(level)[1]"),
              "");
    frames(2, 0.5f);
    // After 1 s of 4 the crate has moved a quarter of the way, 8 / 4 = 2.
    EXPECT_EQ(eval("return tarrowen.Unit.local_position(crate, 1).x"), "2");
}

// For set_loop_range both bounds are bad, and the error names argument 4, so the end is read
// before the start. Changing the order of the reads changes which error a script sees.
TEST_F(StorytellerModuleTest, ArgumentsAreCheckedInTheirOrder) {
    ASSERT_EQ(run("a = S.play_level_story(teller, level, 'slide')"), "");
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"S.play_level_story(teller, level, 'none')", "Story not found in level."},
        {"S.play_level_story(teller, level, 'old')", "Bad version number in story resource."},
        {"S.play_level_story(teller, {}, 'slide')", "Level"},
        {"S.time(level, a)", "Storyteller"},
        {"S.set_loop_range(teller, a, 'start', 'end')", "bad argument #4"},
        {"S.set_speed(teller, a, -math.huge)", "Invalid float in get_float."},
    };
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

} // namespace
} // namespace tarrowen::test
