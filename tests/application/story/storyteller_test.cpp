/*
 * Checks the storyteller's bookkeeping with stories that move no units: ids and their order, loop
 * modes, track events, time callbacks, and callbacks that change the set of playing stories. The
 * fixture keeps the story bytes alive, since they are read in place, and its callbacks append each
 * firing to a log and may then run a hook. In each step the time moves first and the events fire
 * afterwards, so a step of 0 can still deliver events that are due.
 */
#include "application/story/story_data.h"
#include "application/story/storyteller_impl.h"
#include "support/story_writer.h"
#include "support/test_allocator.h"

#include <deque>
#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;
using testing::Pair;

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Stand for two levels by address only; there is no Level behind them to read.
const Level *const LEVEL_A = reinterpret_cast<const Level *>(0x100);
const Level *const LEVEL_B = reinterpret_cast<const Level *>(0x200);

// Stories without units over one storyteller; callbacks note (time, speed) and may run a hook.
class StorytellerTest : public testing::Test {
protected:
    // Compared exactly: an event reports its own time as written in the data, not the story time
    // at which it fired.
    struct Fired {
        float time, speed;
        bool operator==(const Fired &o) const { return time == o.time && speed == o.speed; }
    };
    // Callbacks hold a raw pointer to this fixture, so the storyteller goes while the story bytes,
    // the hook and the allocator all still exist.
    ~StorytellerTest() override { teller.reset(); }

    // The storyteller reads the data in place: the fixture keeps it.
    u32 play(const std::vector<u8> &story, const Level *level = LEVEL_A) {
        // The copy is kept in a deque, where later pushes leave earlier elements, and so the bytes
        // the storyteller reads, in place.
        kept.push_back(story);
        return teller->play(level, kept.back().data(), IDENTITY, 0, nullptr);
    }
    // There is one log pointer per fixture: all callbacks write to the log given last, whichever
    // call made them. That log must outlive the steps that may fire.
    StoryCallback noting(std::vector<Fired> &log) {
        StoryCallback c = {};
        c.function = [](void *data, const PlayingStory &, float t, float speed) {
            StorytellerTest *self;
            memcpy(&self, data, sizeof self);
            self->fired->push_back({t, speed});
            if (self->hook) self->hook();
        };
        StorytellerTest *self = this;
        // The function cannot capture, so the fixture's address is carried in the callback's data
        // bytes.
        memcpy(c.data, &self, sizeof self);
        fired = &log;
        return c;
    }
    void step(float dt) {
        teller->update_time(dt);
        teller->update();
    }
    // One track named 7 with its cursor on the first event. The times are given in rising order.
    static std::vector<u8> events(std::vector<float> times, float end = 2) {
        StoryWriter w;
        w.end = end;
        w.tracks = {{7, 0, std::move(times)}};
        return w.write();
    }

    TestAllocator allocator;
    std::deque<std::vector<u8>> kept;
    std::unique_ptr<StorytellerImpl> teller = std::make_unique<StorytellerImpl>(allocator, nullptr);
    std::vector<Fired> *fired = nullptr;
    std::function<void()> hook;
};

TEST_F(StorytellerTest, IdsCountUpAndStopsMoveTheLastStoryIntoTheHole) {
    const std::vector<u8> story = StoryWriter().write();
    EXPECT_EQ(play(story), 0u);
    EXPECT_EQ(play(story), 1u);
    teller->stop(0);
    EXPECT_EQ(play(story), 2u) << "ids are never reused";
    EXPECT_EQ(play(story, LEVEL_B), 3u);
    EXPECT_EQ(play(story), 4u);
    auto ids = [&] {
        std::vector<u32> out;
        for (const PlayingStory *s : teller->stories())
            out.push_back(s->id);
        return out;
    };
    EXPECT_THAT(ids(), ElementsAre(1, 2, 3, 4));
    // The last story, 4, takes the place of 1, so the array is not in order of play afterwards.
    teller->stop(1);
    EXPECT_THAT(ids(), ElementsAre(4, 2, 3));
    // An id that is not playing is passed over and the array stays as it is.
    teller->stop(99);
    // Stories 4 and 2 belong to LEVEL_A and have to go; 3 belongs to LEVEL_B.
    teller->stop_level(LEVEL_A);
    EXPECT_THAT(ids(), ElementsAre(3)) << "the moved story is examined again";
    EXPECT_FALSE(teller->is_playing(4));
    EXPECT_TRUE(teller->is_playing(3));
}

TEST_F(StorytellerTest, QueriesAndSettersOfIdsNotPlayingDoNothing) {
    StoryWriter w;
    w.start = 1;
    w.end = 4;
    const std::vector<u8> story = w.write();
    const u32 id = play(story);
    teller->set_loop_range(id, 0, 10);
    // 4 - 1, from the start and end in the data.
    EXPECT_FLOAT_EQ(teller->length(id), 3) << "the data's length, not the loop range";
    EXPECT_FLOAT_EQ(teller->time(9), 0);
    EXPECT_FLOAT_EQ(teller->length(9), 0);
    teller->set_time(9, 5);
    teller->set_speed(9, 5);
    step(0.5f);
    // Shows two things: the setters for id 9 did not touch this story, and time counts from 0
    // although the data starts at 1.
    EXPECT_FLOAT_EQ(teller->time(id), 0.5f);
    std::vector<u8> old = story;
    old[0] = 6;
    EXPECT_EQ(play(old), u32(story_data::NO_STORY)) << "other versions are not read";
}

TEST_F(StorytellerTest, LoopModesWrapTurnOrRunOn) {
    std::vector<Fired> log;
    const std::vector<u8> story = events({0.0f, 1.0f}, 2);
    const u32 loop = play(story), pong = play(story), none = play(story);
    teller->set_loop_mode(loop, STORY_LOOP);
    teller->set_loop_mode(pong, STORY_PING_PONG);
    teller->set_event_callback(loop, 7, noting(log));
    // Close to the end at 2, so the next step of 0.2 takes each story to 2.1. Looping drops the
    // overshoot and goes to 0, not 0.1.
    for (u32 id : {loop, pong, none})
        teller->set_time(id, 1.9f);
    step(0.2f);
    EXPECT_EQ(teller->time(loop), 0.0f) << "lands on the loop start";
    EXPECT_TRUE(log.empty()) << "cursors sought for 0: the event at 0 is ahead";
    step(0.1f);
    EXPECT_THAT(log, ElementsAre(Fired{0.0f, 1.0f}));
    EXPECT_NEAR(teller->time(pong), 2.0f, 1e-5f) << "overshot to 2.1, then turned";
    EXPECT_NEAR(teller->time(none), 2.2f, 1e-5f);
    step(1.0f);
    EXPECT_NEAR(teller->time(none), 3.2f, 1e-5f) << "plays on past the end";
    // The ping-pong story runs 2.0, 1.0, -0.5. It turns only after passing 0, and so is briefly
    // below it.
    step(1.5f);
    EXPECT_NEAR(teller->time(pong), -0.5f, 1e-5f);
    step(0.5f);
    EXPECT_NEAR(teller->time(pong), 0.0f, 1e-5f) << "turned below 0";

    teller->set_loop_range(pong, 0.5f, 1.0f);
    // With the loop end at 1.0, reaching 1.1 turns the story; the next 0.8 takes it down to 0.3,
    // past the loop start of 0.5, without a turn.
    step(1.1f);
    step(0.8f);
    EXPECT_NEAR(teller->time(pong), 0.3f, 1e-5f) << "turned above the loop end";
    step(0.2f);
    EXPECT_NEAR(teller->time(pong), 0.1f, 1e-5f) << "the lower turning point is 0, not the loop start";
}

TEST_F(StorytellerTest, EventsFireOneAPerTrackPerUpdateInTheDirectionOfPlay) {
    std::vector<Fired> log;
    const u32 id = play(events({0.0f, 0.1f, 0.2f, 1.0f}));
    teller->set_event_callback(id, 7, noting(log));
    teller->update();
    EXPECT_TRUE(log.empty()) << "an event at 0 waits for the time to pass it";
    // Three events are passed in this step, but a track fires one per update; the others follow in
    // the steps of 0.
    step(0.5f);
    EXPECT_THAT(log, ElementsAre(Fired{0.0f, 1.0f}));
    step(0.0f);
    step(0.0f);
    EXPECT_THAT(log, ElementsAre(Fired{0, 1}, Fired{0.1f, 1}, Fired{0.2f, 1})) << "one per update";
    step(0.0f);
    EXPECT_EQ(log.size(), 3u);

    // Changing the speed does not seek the cursor, which still rests on the event at 1.0. Played
    // backwards from 0.5, that event counts as passed and fires with speed -1.
    teller->set_speed(id, -1.0f);
    step(0.0f);
    ASSERT_EQ(log.size(), 4u) << "the cursor was left on the event ahead, which fires";
    EXPECT_EQ(log.back(), (Fired{1.0f, -1.0f}));
    log.clear();
    // Setting the time does seek, in the direction of play. From 0.15 the step of 0.1 goes to 0.05
    // and so passes the event at 0.1.
    teller->set_time(id, 0.15f);
    step(0.0f);
    EXPECT_TRUE(log.empty()) << "sought backwards from 0.15: the next event is 0.1";
    step(0.1f);
    EXPECT_THAT(log, ElementsAre(Fired{0.1f, -1.0f}));
}

TEST_F(StorytellerTest, CallbacksMayStopAndPlayStoriesOfTheirStoryteller) {
    std::vector<Fired> log;
    const std::vector<u8> story = events({0.0f});
    const u32 first = play(story), second = play(story), third = play(story);
    for (u32 id : {first, second, third})
        teller->set_event_callback(id, 7, noting(log));
    u32 played = 0;
    hook = [&] {
        // The hook runs at every firing but must act only at the first; the second story's event
        // would otherwise play another 200.
        if (log.size() != 1) return;
        // This stops the story whose own callback is running, so its record has to stay usable
        // until the callback returns.
        teller->stop(first);
        teller->stop(third);
        EXPECT_FALSE(teller->is_playing(third)) << "stopped at once for every caller";
        for (int i = 0; i < 200; ++i) // grows the record array under the walk
            played = play(story);
        teller->stop_level(LEVEL_B);
    };
    step(0.1f);
    EXPECT_EQ(log.size(), 2u) << "the first and the second story fired; the third was stopped before";
    EXPECT_FALSE(teller->is_playing(first));
    EXPECT_TRUE(teller->is_playing(second));
    EXPECT_TRUE(teller->is_playing(played));
    // The second story and the 200 new ones; the two that were stopped are gone from the array.
    EXPECT_EQ(teller->stories().size(), 201u);
    EXPECT_FLOAT_EQ(teller->time(played), 0.0f) << "stories played during the walk wait for the next update";
}

TEST_F(StorytellerTest, TimeCallbacksFireOnceAsTheStoryPassesAndEndWithIt) {
    std::vector<Fired> log;
    const std::vector<u8> story = StoryWriter().write();
    const u32 id = play(story);
    teller->add_time_callback(id, 0.0f, noting(log));
    teller->add_time_callback(id, 1.0f, noting(log));
    teller->add_time_callback(id, 2.5f, noting(log));
    // Id 9 is not playing, so this callback is dropped: no entry at 0.5 appears in the log.
    teller->add_time_callback(9, 0.5f, noting(log));
    step(0.5f);
    step(0.5f);
    EXPECT_THAT(log, ElementsAre(Fired{0.0f, 1.0f})) << "1.0 is reached, not passed";
    step(0.5f);
    // Going back from 1.5 to -0.5 crosses 1.0 and 0 again, but both callbacks were used up when
    // they fired.
    teller->set_speed(id, -1.0f);
    step(1.0f);
    step(1.0f);
    EXPECT_THAT(log, ElementsAre(Fired{0, 1}, Fired{1, 1})) << "once only";
    teller->set_speed(id, 1.0f);
    teller->stop(id);
    // Would take the time past 2.5, but that callback ended with its story.
    step(5.0f);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
} // namespace tarrowen::test
