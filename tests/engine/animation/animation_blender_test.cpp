/*
 * Checks how a blender keeps its layers of playing records: how they start, fade, keep time,
 * report events, get replaced and go away. A call to crossfade adds a record that holds instances
 * in the shared player, and the id it returns is the key for later queries. Tests step time with
 * update_time and look at weights and instance clocks directly, mostly without sampling a pose.
 * Finished records stay until remove_finished takes them out, so tests that expect a record to be
 * gone after a fade call that first.
 */
#include "animation_blender_fixture.h"

#include "engine/animation/interleaved_animation_job.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

TEST_F(BlenderTest, ACrossfadeOnAnEmptyFirstLayerIsFullAtOnceAndOnAnyOtherFadesIn) {
    AnimationBlender &b = blender();
    // The pose has one bone although the skeleton has three; that is enough here, as these tests
    // look at records and clocks and not at blended poses.
    const void *c = clip(still_clip({{0, 0, 0}}));
    const u32 base = b.crossfade(c, 0, 0.3f, true, 0, nullptr, 0);
    const u32 upper = b.crossfade(c, 1, 0.3f, true, 0, nullptr, 0);
    EXPECT_EQ(b.find_animation(base)->weight(), 1.0f);
    EXPECT_EQ(b.find_animation(upper)->weight(), 0.0f);
    // Half of the 0.3 s fade gives weight 0.15 / 0.3 = 0.5, and the second half completes it.
    b.update_time(0.15f);
    EXPECT_FLOAT_EQ(b.find_animation(upper)->weight(), 0.5f);
    EXPECT_TRUE(b.is_crossfading());
    b.update_time(0.15f);
    EXPECT_EQ(b.find_animation(upper)->weight(), 1.0f);
    EXPECT_FALSE(b.is_crossfading());
}

TEST_F(BlenderTest, ABlendTimeOfZeroReleasesTheLayersOtherRecordsAtOnce) {
    AnimationBlender &b = blender();
    const void *c = clip(still_clip({{0, 0, 0}}));
    b.crossfade(c, 0, 0.0f, true, 0, nullptr, 0);
    b.crossfade(c, 0, 0.5f, true, 0, nullptr, 0);
    EXPECT_EQ(player->instances.size(), 2u);
    // Two records were fading into each other until now. With a blend time of zero there is
    // nothing to fade from, so both are dropped inside the call and their player instances are
    // released with them, without waiting for remove_finished.
    const u32 last = b.crossfade(c, 0, 0.0f, true, 0, nullptr, 0);
    ASSERT_EQ(b.layers[0].records.size(), 1u);
    EXPECT_EQ(b.layers[0].records[0].id, last);
    EXPECT_EQ(player->instances.size(), 1u);
}

TEST_F(BlenderTest, TwoCrossfadesATenthApartEndWhereTheSecondCallSays) {
    AnimationBlender &b = blender();
    const void *c = clip(still_clip({{0, 0, 0}}));
    const u32 first = b.crossfade(c, 1, 0.5f, true, 0, nullptr, 0);
    b.update_time(0.1f);
    const u32 second = b.crossfade(c, 1, 0.5f, true, 0, nullptr, 0);
    // The clock is now at 0.5 s. The first record's fade-in ran the full 0.5 s and is done; its
    // fade-out and the second's fade-in both began at 0.1 s and stand at 0.4 / 0.5 = 0.8. Neither
    // record is finished, so the remove_finished that follows must keep both.
    b.update_time(0.4f);
    b.remove_finished();
    // The first's fade-in ends 0.4 s after the second call, its fade-out is still running.
    EXPECT_EQ(b.find_animation(first)->fade.fade_in, 1.0f);
    EXPECT_LT(b.find_animation(first)->fade.fade_out, 1.0f);
    EXPECT_LT(b.find_animation(second)->weight(), 1.0f);
    // At 0.6 s the second is at full weight and the first has faded out, but the first remains
    // findable until remove_finished runs.
    b.update_time(0.1f);
    EXPECT_EQ(b.find_animation(second)->weight(), 1.0f);
    b.remove_finished();
    EXPECT_EQ(b.find_animation(first), nullptr);
}

TEST_F(BlenderTest, SynchronisedClipsMoveThroughTheSameFractionOfTheirLengths) {
    AnimationBlender &b = blender();
    const void *clips[2] = {clip(still_clip({{0, 0, 0}}, 1.0f)), clip(still_clip({{0, 0, 0}}, 2.0f))};
    // The weights are equal, so the shared length is the mean of 1 s and 2 s, which is 1.5 s. An
    // update of 1.5 s is then one full pass for both clips: 1 s of the first and 2 s of the
    // second.
    const float weights[2] = {1, 1}, sync[2] = {1, 2};
    const u32 id = b.crossfade(2, clips, weights, sync, 0, 0.0f, true, 0, nullptr, 0);
    const PlayingAnimation &r = *b.find_animation(id);
    b.update_time(1.5f);
    EXPECT_FLOAT_EQ(player->instance(r.instances[0]).advance, 1.0f);
    EXPECT_FLOAT_EQ(player->instance(r.instances[1]).advance, 2.0f);
    // Both clips land half way: 0.5 s into the one of 1 s and 1.0 s into the one of 2 s. The reset
    // flag tells the player that the clock jumped.
    b.set_time(id, 0.5f);
    EXPECT_EQ(player->instance(r.instances[0]).time, 0.5);
    EXPECT_EQ(player->instance(r.instances[1]).time, 1.0);
    EXPECT_TRUE(player->instance(r.instances[1]).reset);
    EXPECT_FLOAT_EQ(b.weighted_length(id), 1.5f);
    // An unknown id gives a length of 1, not 0.
    EXPECT_EQ(b.weighted_length(999), 1.0f);
}

TEST_F(BlenderTest, QueriesOfRecordsAndUnknownIds) {
    AnimationBlender &b = blender();
    const void *clips[3] = {clip(still_clip({{0, 0, 0}})), clip(still_clip({{0, 0, 0}})),
                            clip(still_clip({{0, 0, 0}}))};
    // The second and third clips tie at 0.7 and the earlier one wins. The length reported is the
    // sync value of 2, not the clip's own length of 1 s.
    const float weights[3] = {0.3f, 0.7f, 0.7f}, sync[3] = {1, 2, 3};
    const u32 id = b.crossfade(3, clips, weights, sync, 0, 0.0f, true, 0, nullptr, 0);
    float length = 0.0f;
    EXPECT_EQ(b.dominant_animation(id, length), clips[1]);
    EXPECT_EQ(length, 2.0f);
    // For an unknown id the output argument is left as it was, so a caller's default survives.
    length = 7.0f;
    EXPECT_EQ(b.dominant_animation(999, length), nullptr);
    EXPECT_EQ(length, 7.0f);

    // A level of detail reaches the instances already playing.
    b.set_bones_lod(1);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(player->instance(b.find_animation(id)->instances[i]).bones_wanted, 1u);
}

TEST_F(BlenderTest, EventsOfTheDominantClipAreCollectedUnlessMutedForOneUpdate) {
    AnimationBlender &b = blender();
    const void *c = clip(still_clip({{0, 0, 0}}));
    const u32 id = b.crossfade(c, 0, 0.0f, true, 0, nullptr, 0);
    // The test puts events straight into the evaluator behind the record's instance, in place of a
    // clip with event keys. With one clip in the record, that clip is the dominant one.
    InterleavedAnimationEvaluator &e = *player->source_of(b.find_animation(id)->instances[0]).evaluator;
    const auto update_with_event = [&](u32 value) {
        e.events[0] = value;
        e.event_count = 1;
        b.update_time(0.1f);
        EXPECT_EQ(e.event_count, 0u); // consumed whether muted or not
        return std::vector<u32>(b.events.begin(), b.events.end());
    };
    EXPECT_THAT(update_with_event(7), testing::ElementsAre(7u));
    // Event 8 is dropped and also consumed, or it would turn up in the next update. Event 9 then
    // arrives alone: muting lasted for one update, and the blender's list starts afresh in each.
    b.find_animation(id)->events_mode = ANIMATION_EVENTS_MUTE_ONCE;
    EXPECT_TRUE(update_with_event(8).empty());
    EXPECT_THAT(update_with_event(9), testing::ElementsAre(9u));
    b.find_animation(id)->events_mode = ANIMATION_EVENTS_OFF;
    EXPECT_TRUE(update_with_event(10).empty());
}

TEST_F(BlenderTest, RecordCapacitiesAreKept) {
    AnimationBlender &b = blender();
    const void *c = clip(still_clip({{0, 0, 0}}));
    std::vector<const void *> many(33, c);
    std::vector<float> ones(33, 1.0f);
    {
        CapturedLog log;
        EXPECT_EQ(b.crossfade(33, many.data(), ones.data(), ones.data(), 0, 0.0f, true, 0, nullptr, 0), 0u);
        EXPECT_EQ(b.crossfade(0, many.data(), ones.data(), ones.data(), 0, 0.0f, true, 0, nullptr, 0), 0u);
        EXPECT_TRUE(log.contains("crossfade takes 1 to 32 animations")) << log.text;
    }
    // A refused call leaves no trace: no layer, no instance and no id used up, which is why the
    // next record gets id 1. That leaves 0 free to mean failure.
    EXPECT_TRUE(b.layers.empty());
    EXPECT_EQ(player->instances.size(), 0u);
    const u32 id = b.crossfade(32, many.data(), ones.data(), ones.data(), 0, 0.0f, true, 0, nullptr, 0);
    EXPECT_EQ(id, 1u);

    PlayingAnimation &r = *b.find_animation(id);
    PoseCallback callback = {};
    callback.function = [](void *, const AnimationPoseView &, const AnimationPoseView &,
                           const AnimationPoseView &, float, float, void *, void *, void *) {};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(AnimationBlender::add_pose_callback(r, callback));
    // A record has room for four callbacks; a fifth is refused and leaves the count alone.
    EXPECT_FALSE(AnimationBlender::add_pose_callback(r, callback));
    EXPECT_EQ(r.callback_count, 4u);
}

TEST_F(BlenderTest, ReplacingKeepsTheClockAndMakesItLoop) {
    AnimationBlender &b = blender();
    // Started without looping, so that the loop flag found after the replacement must come from
    // replace_animation.
    const u32 id = b.crossfade(clip(still_clip({{0, 0, 0}}, 2.0f)), 0, 0.0f, false, 0, nullptr, 0);
    b.update_time(0.5f);
    // The player takes up the advance that update_time set, which puts the old clip's clock at 0.5
    // s. The new instance starts from there, and the old one is released, leaving one.
    player->update();
    const void *other = clip(still_clip({{1, 0, 0}}, 2.0f));
    b.replace_animation(id, other);
    const PlayingAnimation &r = *b.find_animation(id);
    EXPECT_EQ(r.clips[0], other);
    const AnimationInstance &i = player->instance(r.instances[0]);
    EXPECT_EQ(i.reset_time, 0.5);
    EXPECT_TRUE(i.reset);
    EXPECT_TRUE(player->source_of(r.instances[0]).loop);
    EXPECT_EQ(player->instances.size(), 1u);
}

TEST_F(BlenderTest, ALayerPoseReplacesTheLayersRecordsAndTheFinishedAreRemoved) {
    AnimationBlender &b = blender();
    b.crossfade(clip(still_clip({{0, 0, 0}})), 2, 0.0f, true, 0, nullptr, 0);
    AnimationPose pose(allocator, 3);
    pose.positions[2] = {4, 5, 6};
    const u32 id = b.set_layer_pose(pose.view(), 2, nullptr, 0);
    // The source pose is given back before the record is read, so the 6 found below must come from
    // the record's own copy.
    pose.release();
    // Layer number 2 sits at index 0: the list holds just the layers in use, so a layer's number
    // is not its index.
    ASSERT_EQ(b.layers.size(), 1u);
    ASSERT_EQ(b.layers[0].records.size(), 1u);
    EXPECT_EQ(player->instances.size(), 0u);
    EXPECT_EQ(b.find_animation(id)->positions[2].z, 6.0f);
    b.fade_out_layer(2, 0.25f);
    b.update_time(0.25f);
    b.remove_finished();
    // Once its last record is gone, the layer itself goes too.
    EXPECT_TRUE(b.layers.empty());
}

} // namespace
} // namespace tarrowen::test
