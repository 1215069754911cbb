/*
 * Plays two still clips through an AnimationBlender and checks the pose that comes out, so each
 * expected number is plain weight arithmetic. The steps run in a fixed order: crossfade adds
 * records, set_weight pins their weights, player->update() gives the clip sources their poses,
 * blend_layers combines the layers into result, and apply_additive_animations then adds the
 * additive records on top. The first test is a table of such setups. The others look at rotations,
 * at input that yields no pose or only part of one, and at a callback that edits a record's pose.
 */
#include "animation_blender_fixture.h"

#include <cmath>
#include <functional>

namespace tarrowen::test {
namespace {

// Bone poses of the two clips the cases blend: A at x = 0, B at x = 10 with another scale, and a
// rotation of B's bone 1 a quarter turn about z. Bone 0 of a clip source is the root's motion, so
// the cases look at bones 1 and 2.
const float S = 0.70710678f;

class BlenderPoseTest : public BlenderTest {
public:
    BlenderPoseTest()
        : a(clip(still_clip({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}))),
          b(clip(still_clip({{10, 0, 0}, {10, 0, 0}, {10, 0, 0}}, 1.0f,
                            {{0, 0, 0, 1}, {0, 0, S, S}, {0, 0, 0, 1}}, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}))) {
    }
    const void *a, *b;
};

TEST_F(BlenderPoseTest, LayersAndRecordsBlendByTheirWeights) {
    // One factor per bone: bones 0 and 1 follow the masked record fully, bone 2 not at all.
    const float mask[3] = {1, 1, 0};
    const struct Case {
        const char *name;
        std::function<void(BlenderPoseTest &, AnimationBlender &)> play;
        Vector3 bone2, bone1;
        float bone2_scale;
    } cases[] = {
        {"one record at any fade is its clip",
         [](BlenderPoseTest &t, AnimationBlender &x) {
             // A lone record on the first layer counts in full whatever its weight: 0.3 still
             // gives 10, not 3.
             set_weight(x, x.crossfade(t.b, 0, 0, true, 0, nullptr, 0), 0.3f);
         },
         {10, 0, 0},
         {10, 0, 0},
         2},
        {"a first layer averages its records, keeping the first record's scales",
         [](BlenderPoseTest &t, AnimationBlender &x) {
             const u32 first = x.crossfade(t.a, 0, 0, true, 0, nullptr, 0);
             const u32 second = x.crossfade(t.b, 0, 0.5f, true, 0, nullptr, 0);
             // 0.7 x 0 + 0.3 x 10 = 3 for the positions, while the scale stays at the first
             // record's 1 instead of becoming 1.3.
             set_weight(x, first, 0.7f);
             set_weight(x, second, 0.3f);
         },
         {3, 0, 0},
         {3, 0, 0},
         1},
        {"an unmasked upper layer at a quarter moves a quarter of the way",
         [](BlenderPoseTest &t, AnimationBlender &x) {
             x.crossfade(t.a, 0, 0, true, 0, nullptr, 0);
             // 0 + 0.25 x (10 - 0) = 2.5 for the position, but the scale is the upper record's
             // whole 2.
             set_weight(x, x.crossfade(t.b, 1, 0.5f, true, 0, nullptr, 0), 0.25f);
         },
         {2.5f, 0, 0},
         {2.5f, 0, 0},
         2},
        {"an upper layer above full weight replaces the lower result",
         [](BlenderPoseTest &t, AnimationBlender &x) {
             x.crossfade(t.a, 0, 0, true, 0, nullptr, 0);
             set_weight(x, x.crossfade(t.b, 1, 0.5f, true, 0, nullptr, 0), 0.8f);
             const float ones[1] = {1};
             const void *clips[1] = {t.b};
             // The second record brings layer 1 to 0.8 + 0.8 = 1.6. The layer must then count as
             // 1, giving 10; an unlimited weight would overshoot to 16.
             set_weight(x, x.crossfade(1, clips, ones, ones, 1, 0.5f, true, 0, nullptr, 0), 0.8f);
         },
         {10, 0, 0},
         {10, 0, 0},
         2},
        {"a mask of 0 keeps the bone at the lower layers' pose",
         [&mask](BlenderPoseTest &t, AnimationBlender &x) {
             x.crossfade(t.a, 0, 0, true, 0, nullptr, 0);
             // Bone 1 reaches 10 under its mask of 1, which shows the record is at full weight, so
             // bone 2 staying at 0 is the work of the mask alone.
             x.crossfade(t.b, 1, 0, true, 0, mask, 0);
         },
         {0, 0, 0},
         {10, 0, 0},
         2},
        {"an identity additive moves only positions and scales",
         [](BlenderPoseTest &t, AnimationBlender &x) {
             x.crossfade(t.a, 0, 0, true, 0, nullptr, 0);
             // The position takes half of the additive's 10, giving 5, while the scale arrives as
             // a whole 2.
             set_weight(x, x.crossfade(t.b, 1, 0, true, ANIMATION_BLEND_ADDITIVE, nullptr, 0), 0.5f);
         },
         {5, 0, 0},
         {5, 0, 0},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected numbers hold only for a blender without the records of the case before.
        AnimationBlender &x = blender();
        c.play(*this, x);
        player->update(); // the clip sources' poses
        // Both steps are zero, so the weights set in play are the ones that get blended.
        x.update_time(0.0f);
        x.blend_layers(0.0f);
        x.apply_additive_animations();
        EXPECT_TRUE(x.sampled);
        const AnimationPose &r = x.result;
        EXPECT_NEAR(r.positions[2].x, c.bone2.x, 1e-5f);
        EXPECT_NEAR(r.positions[1].x, c.bone1.x, 1e-5f);
        EXPECT_NEAR(r.scales[2].x, c.bone2_scale, 1e-5f);
        // Layers never blend scales; rotations stay unit length.
        const Quaternion q = r.rotations[1];
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
}

// Bone 1 of b is (0, 0, S, S), a quarter turn, since S is the sine and cosine of 45 degrees. Half
// of it has z = sin(pi/8) = 0.383 and w = cos(pi/8) = 0.924. Both the layered and the additive
// path must arrive there.
TEST_F(BlenderPoseTest, RotationsTakeTheShortArcAndAdditiveIdentityLeavesThemExactly) {
    AnimationBlender &x = blender();
    x.crossfade(a, 0, 0, true, 0, nullptr, 0);
    set_weight(x, x.crossfade(b, 1, 0.5f, true, 0, nullptr, 0), 0.5f);
    player->update();
    x.blend_layers(0.0f);
    // Halfway to a quarter turn: an eighth turn about z.
    EXPECT_NEAR(x.result.rotations[1].z, sinf(float(M_PI) / 8), 1e-5f);
    EXPECT_NEAR(x.result.rotations[1].w, cosf(float(M_PI) / 8), 1e-5f);
    // Bone 2 has the identity rotation in both clips, so its w must come out as exactly 1, without
    // rounding from the blend.
    EXPECT_EQ(x.result.rotations[2].w, 1.0f);

    // The additive's delta of bone 1 is a quarter turn: at weight 0.5 an eighth turn more.
    AnimationBlender &y = blender();
    y.crossfade(a, 0, 0, true, 0, nullptr, 0);
    set_weight(y, y.crossfade(b, 1, 0, true, ANIMATION_BLEND_ADDITIVE, nullptr, 0), 0.5f);
    player->update();
    y.blend_layers(0.0f);
    y.apply_additive_animations();
    EXPECT_NEAR(y.result.rotations[1].z, sinf(float(M_PI) / 8), 1e-5f);
    const Quaternion identity = {0, 0, 0, 1};
    // Comparing bytes is stricter than comparing floats: it would also notice a -0 in place of a
    // 0.
    EXPECT_EQ(memcmp(&y.result.rotations[2], &identity, sizeof identity), 0);
}

// An additive record needs a pose to add to. With none below it, sampled stays false even after
// the additive step.
TEST_F(BlenderPoseTest, OnlyAdditiveRecordsProduceNoOutput) {
    AnimationBlender &x = blender();
    x.crossfade(b, 0, 0, true, ANIMATION_BLEND_ADDITIVE, nullptr, 0);
    player->update();
    x.blend_layers(0.0f);
    x.apply_additive_animations();
    EXPECT_FALSE(x.sampled);
}

TEST_F(BlenderPoseTest, AClipOfFewerBonesGivesOnlyItsOwn) {
    AnimationBlender &x = blender();
    // This clip has two bones, 0 and 1, so bone 2 gets nothing from it and must read as 0.
    x.crossfade(clip(still_clip({{0, 0, 0}, {7, 0, 0}})), 0, 0, true, 0, nullptr, 0);
    player->update();
    x.blend_layers(0.0f);
    EXPECT_EQ(x.result.positions[1].x, 7.0f);
    EXPECT_EQ(x.result.positions[2].x, 0.0f);
}

TEST_F(BlenderPoseTest, PoseCallbacksChangeTheRecordPoseWithTheLayerWeight) {
    AnimationBlender &x = blender();
    const u32 id = x.crossfade(a, 0, 0, true, 0, nullptr, 0);
    PoseCallback cb = {};
    cb.function = [](void *data, const AnimationPoseView &input, const AnimationPoseView &,
                     const AnimationPoseView &record, float layer_weight, float dt, void *, void *, void *) {
        // Writing through the record's view has to show in the blended result: weight 1 plus the
        // step 0.5 gives 1.5.
        record.positions[2].y = layer_weight + dt;
        *static_cast<const AnimationPoseView **>(data) =
            input.positions == record.positions ? &record : nullptr;
    };
    AnimationBlender::add_pose_callback(*x.find_animation(id), cb);
    player->update();
    x.blend_layers(0.5f);
    EXPECT_EQ(x.result.positions[2].y, 1.5f);
    // On the first layer the input is the record's own pose.
    EXPECT_NE(x.find_animation(id)->callbacks[0].data[0], 0u);
}

} // namespace
} // namespace tarrowen::test
