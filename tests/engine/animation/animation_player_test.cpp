/*
 * Instances of one short clip are started, advanced and released through AnimationPlayer, and
 * their clocks are compared with those of the clip sources that evaluate them. Instances may share
 * a source, so much of the checking is about when they join one, when they split off and when it
 * is freed. The clip's root moves one unit per second, which lets a pose's x be read as the time
 * advanced in an update. Advances are queued first and take effect in the following update. The
 * player tests run once with one worker and once with four.
 */
#include "engine/animation/animation_player.h"

#include "engine/animation/interleaved_animation_job.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "game_data/animation_clip_writer.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// A root moving one unit per second along x over 2 s, keyed every half second.
ClipSource walking_root() {
    ClipSource c;
    c.length = 2.0f;
    // Steps of 0.5 are exact in float, so the loop does reach 2.0 and writes four keys, at 0.5, 1,
    // 1.5 and 2.
    for (float t = 0.5f; t <= 2.0f; t += 0.5f)
        c.keys.push_back({CLIP_POSITION, 0, t, {t, 0, 0}});
    return c;
}

// The pool keeps two tables in step: index leads from an id to its slot in entries, and ids from a
// slot back to its id. Released ids are reused last in, first out.
TEST(HandlePool, HandsOutReleasedIdsFirstAndKeepsEntriesDense) {
    TestAllocator a;
    HandlePool<u32> pool(a);
    for (u32 v : {100u, 101u, 102u})
        pool[pool.allocate()] = v;
    pool.release(0);
    // The last entry moved into the hole; its id still finds it.
    EXPECT_EQ(pool.size(), 2u);
    // Id 2 held slot 2 and now holds slot 0, so both tables had to change for pool[2] to keep
    // finding 102.
    EXPECT_EQ(pool.ids[0], 2u);
    EXPECT_EQ(pool.entries[0], 102u);
    EXPECT_EQ(pool[2], 102u);
    EXPECT_EQ(pool[1], 101u);
    pool.release(1);
    EXPECT_EQ(pool.allocate(), 1u); // the last released id comes back first
    EXPECT_EQ(pool.allocate(), 0u);
    EXPECT_EQ(pool.allocate(), 3u); // then new ids
    // Id 3 is new, but its slot may have held an older value; an entry has to start from zero.
    EXPECT_EQ(pool.entries[pool.index[3]], 0u);
    EXPECT_EQ(pool.size(), 4u);
}

class AnimationPlayerTest : public testing::TestWithParam<u32> {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    AnimationPlayerTest() : clip(write_animation_clip(walking_root())) {
        memory_globals::create_thread_arena();
        pool = new ThreadPool(GetParam(), manager);
        jobs = new JobManager(*pool);
        player = new AnimationPlayer(allocator, jobs);
    }
    // Taken down in reverse order of creation, as the player was given the job manager and that
    // the thread pool. The clip, allocator and thread manager are members, so they outlive this
    // body.
    ~AnimationPlayerTest() override {
        delete player;
        delete jobs;
        delete pool;
        memory_globals::destroy_thread_arena();
    }

    // The defaults leave sharing undisturbed: a drift limit of 10 exceeds the clip's 2 s, and with
    // a fidelity of 1 both bounds on the clock correction are zero.
    u32 start(float max_start_time, float max_drift = 10.0f, float fidelity = 1.0f) {
        return player->start_instance(clip.data, true, max_start_time, max_drift, fidelity, 1);
    }
    void step(std::initializer_list<std::pair<u32, float>> advances) {
        for (auto [id, dt] : advances)
            player->add_advance(id, dt);
        player->update();
    }
    // The map is keyed by the clip's data and holds a list of sources for each clip; a clip
    // without an entry counts as none.
    u32 clip_source_count() {
        const u32 found = player->clip_sources.find(clip.data);
        return found == HASH_MAP_END ? 0 : player->clip_sources.entries[found].value.size();
    }

    ClipBlock clip;
    LockedTestAllocator allocator;
    // Must stay declared after allocator, since members are initialised in declaration order and
    // this one is built with it.
    ThreadManager manager{allocator, "main"};
    ThreadPool *pool = nullptr;
    JobManager *jobs = nullptr;
    AnimationPlayer *player = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Workers, AnimationPlayerTest, testing::Values(1u, 4u));

TEST_P(AnimationPlayerTest, MergesStartsWithinTheStartTime) {
    for (float max_start_time : {0.1f, 0.0f}) {
        SCOPED_TRACE(max_start_time);
        const u32 a = start(max_start_time);
        // The second start comes 0.05 s after the first: within a start time of 0.1, so they
        // share, but not within 0, so b gets a source of its own.
        step({{a, 0.05f}});
        const u32 b = start(max_start_time);
        if (max_start_time > 0.0f) {
            EXPECT_EQ(player->instance(b).source, player->instance(a).source);
            EXPECT_EQ(player->source_of(a).users, 2u);
            EXPECT_EQ(clip_source_count(), 1u);
        } else {
            EXPECT_NE(player->instance(b).source, player->instance(a).source);
            EXPECT_EQ(clip_source_count(), 2u);
        }
        player->release_instance(a);
        player->release_instance(b);
    }
}

TEST_P(AnimationPlayerTest, ALoopingInstanceWrapsWithItsClip) {
    const u32 a = start(0.0f);
    step({{a, 1.9f}});
    // 1.9 + 0.2 is 2.1, which wraps at 2 to 0.1 with one loop counted. The root covers 0.1 up to
    // the end and 0.1 from the start, hence 0.2 below.
    step({{a, 0.2f}});
    EXPECT_NEAR(player->instance(a).time, 0.1, 1e-6);
    EXPECT_EQ(player->instance(a).loop_count, 1u);
    EXPECT_NEAR(player->source_of(a).time, 0.1, 1e-6);
    EXPECT_NEAR(player->source_of(a).pose.positions[0].x, 0.2f, 1e-5f); // root motion across the wrap
}

TEST_P(AnimationPlayerTest, AJumpOrADriftSplitsASharedInstanceOff) {
    // A jump: evaluated alone from the time it jumped to, without root motion for the jump.
    const u32 a = start(0.1f), b = (step({{a, 0.05f}}), start(0.1f));
    // Both share a source until here. After the jump b advances by 0.1 to 1.6, and its root moves
    // by that 0.1 only, not by the distance jumped.
    player->set_time(b, 1.5);
    step({{a, 0.1f}, {b, 0.1f}});
    EXPECT_NE(player->instance(a).source, player->instance(b).source);
    EXPECT_EQ(player->source_of(a).users, 1u);
    EXPECT_EQ(player->source_of(b).users, 1u);
    EXPECT_EQ(clip_source_count(), 2u);
    EXPECT_NEAR(player->source_of(b).time, 1.6, 1e-6);
    EXPECT_NEAR(player->source_of(b).pose.positions[0].x, 0.1f, 1e-5f);
    EXPECT_EQ(player->instance(b).reset, 0);
    player->release_instance(a);
    player->release_instance(b);

    // A drift past max_drift: the first instance found leaves with a copy of the evaluator.
    const u32 c = start(0.2f, 0.15f), d = (step({{c, 0.05f}}), start(0.2f, 0.15f));
    EXPECT_EQ(player->instance(c).source, player->instance(d).source);
    // This leaves the two clocks nearly half a second apart, well over the 0.15 allowed, yet the
    // source still has two users afterwards: the split comes in the next update.
    step({{c, 0.1f}, {d, 0.6f}});
    // A copy, because the next update moves the source's clock. The expected times start from this
    // one: the advance of 0.1 plus 0.1 times the instance's gap to the shared clock.
    const AnimationClipSource shared = player->source_of(c);
    ASSERT_EQ(shared.users, 2u);
    const u32 before = clip_source_count();
    step({{c, 0.1f}, {d, 0.1f}});
    EXPECT_NE(player->instance(c).source, player->instance(d).source);
    EXPECT_EQ(clip_source_count(), before + 1);
    EXPECT_NE(player->source_of(c).evaluator, player->source_of(d).evaluator);
    // Both continued from the shared clock, each pulled towards its own instance.
    EXPECT_NEAR(player->source_of(c).time,
                shared.time + 0.1 + 0.1 * (player->instance(c).time - 0.1 - shared.time), 1e-6);
}

TEST_P(AnimationPlayerTest, ClockFidelityBoundsTheCorrection) {
    struct Case {
        float ahead_advance, behind_advance; // first update, fidelity 1
        double expected;                     // the first instance after the second update
    } cases[] = {
        {1.0f, 0.0f, 1.1 - 0.05}, // ahead of its clip source: held back at most f x advance - advance
        {0.0f, 1.0f, 0.1 + 0.1},  // behind: caught up at most (1 - f) x advance / f
    };
    for (const Case &c : cases) {
        const u32 a = start(0.1f, 100.0f), b = (step({{a, 0.05f}}), start(0.1f, 100.0f));
        // Written directly, since set_time would count as a jump and split the instance off. The
        // drift limit of 100 keeps the two together as well.
        player->instance(a).time = 0.0;
        step({{a, c.ahead_advance}, {b, c.behind_advance}});
        ASSERT_EQ(player->source_of(a).users, 2u);
        // Lowered only now, so the first update builds up the gap uncorrected. Then, with f = 0.5
        // and an advance of 0.1, a goes from 1.0 to 1.05 when ahead and from 0 to 0.2 when behind.
        player->instance(a).clock_fidelity = 0.5f;
        step({{a, 0.1f}, {b, 0.1f}});
        EXPECT_NEAR(player->instance(a).time, c.expected, 1e-5);
        player->release_instance(a);
        player->release_instance(b);
    }
}

TEST_P(AnimationPlayerTest, ReleasingTheLastInstanceFreesItsClipSource) {
    const size_t empty_blocks = allocator.live_blocks();
    const u32 a = start(0.0f), b = start(0.0f);
    // With a start time of 0 each instance has its own source, so releasing a must free one and
    // keep the other under the same clip.
    step({{a, 0.5f}, {b, 0.25f}});
    player->release_instance(a);
    EXPECT_EQ(clip_source_count(), 1u);
    EXPECT_EQ(player->sources.size(), 1u);
    player->release_instance(b);
    EXPECT_EQ(player->clip_sources.count, 0u);
    EXPECT_EQ(player->sources.size(), 0u);
    EXPECT_EQ(player->instances.size(), 0u);
    // Pools and map keep their arrays; no evaluator or pose is left.
    EXPECT_LE(allocator.live_blocks(), empty_blocks + 8);
    player->update(); // nothing to do
}

TEST_P(AnimationPlayerTest, EvaluatesEveryClipSourceInOneKernel) {
    struct Waited {
        static void note(void *c) { ++*static_cast<int *>(c); }
    };
    std::vector<u32> ids;
    for (u32 i = 0; i < 45; ++i)
        ids.push_back(start(0.0f));
    // Every instance gets a different advance, 0.01 to 0.45, so a result written to the wrong
    // source would show.
    for (u32 i = 0; i < 45; ++i)
        player->add_advance(ids[i], 0.01f * float(i + 1));
    int waits = 0;
    // The callback gets the counter as its context. A count of one means that all 45 sources were
    // waited for together, not one by one.
    player->update(Waited::note, &waits);
    EXPECT_EQ(waits, 1);
    for (u32 i = 0; i < 45; ++i) {
        const float t = 0.01f * float(i + 1);
        EXPECT_NEAR(player->source_of(ids[i]).time, t, 1e-6) << i;
        EXPECT_NEAR(player->source_of(ids[i]).pose.positions[0].x, t, 1e-5f) << i;
    }
}

} // namespace
