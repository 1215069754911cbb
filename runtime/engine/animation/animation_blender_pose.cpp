/*
 * Builds a unit's pose in two steps that must run in order. blend_layers goes from the bottom
 * layer up, samples each normal record, lets its callbacks alter the pose and mixes it into
 * result; apply_additive_animations then adds the additive records on top. Both fetch their poses
 * through sample_record, and base carries the finished lower layers into the next one.
 */
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_pose_blend.h"
#include "foundation/utility/error_context.h"

namespace tarrowen {

namespace blend = animation_pose_blend;

namespace {

// A clip compiled for fewer bones than are active gives only its own.
u32 bones_of(const AnimationPose &source, u32 active) {
    // With 40 bones in the clip and 60 active this gives 40, so bones 40 to 59 are left out of the
    // copy or blend.
    return source.count < active ? source.count : active;
}

} // namespace

void AnimationBlender::sample_record(const PlayingAnimation &r, AnimationPose &target) {
    if (r.clip_count == 0) {
        blend::copy(target.view(), {active_bones, r.rotations, r.positions, r.scales}, active_bones);
        return;
    }
    if (r.clip_count == 1) {
        const AnimationPose &source = player->source_of(r.instances[0]).pose;
        blend::copy(target.view(), source.view(), bones_of(source, active_bones));
        return;
    }
    // The weight already in the target. Weights 0.5, 0 and 0.25 give two blends, at 0 and at 0.5,
    // and end at 0.75.
    float accumulated = 0.0f;
    for (u32 i = 0; i < r.clip_count; ++i) {
        if (!(r.weights[i] > 0.0f)) continue;
        const AnimationPose &source = player->source_of(r.instances[i]).pose;
        blend::blend_poses_weighted(target.view(), accumulated, source.view(), r.weights[i],
                                    bones_of(source, active_bones));
        accumulated += r.weights[i];
    }
}

void AnimationBlender::blend_layers(float dt) {
    sampled = 0;
    const u32 n = active_bones;
    for (u32 p = 0; p < layers.size(); ++p) {
        ErrorContextScope layer_context("AnimationBlender Layer", p);
        const AnimationLayer &layer = layers[p];
        float fades = 0.0f;
        for (const PlayingAnimation &r : layer.records)
            if (r.blend_mode == ANIMATION_BLEND_NORMAL) fades += r.weight();
        // Fades of 0.3 and 0.7 with a suppression of 0.25 give 0.75, the share this layer takes
        // over the ones below.
        const float layer_weight = (1.0f - layer.suppression) * fades;
        float accumulated = 0.0f;
        for (u32 k = 0; k < layer.records.size(); ++k) {
            const PlayingAnimation &r = layer.records[k];
            const float w = r.weight();
            if (r.blend_mode != ANIMATION_BLEND_NORMAL || !(w > 0.0f)) continue;
            ErrorContextScope record_context("AnimationBlender LayerState", k);
            sampled = 1;
            sample_record(r, sample);
            blend::copy(record_pose.view(), sample.view(), n);
            // The bottom layer has nothing beneath it to mix with. A bone mask applies even at
            // full weight, while an unmasked layer at 1 or more replaces the lower pose outright.
            if (p > 0) {
                if (r.bone_weights)
                    blend::blend_layer_masked(base.view(), layer_weight, r.bone_weights, record_pose.view(),
                                              n);
                else if (layer_weight < 1.0f)
                    blend::blend_layer_uniform(base.view(), layer_weight, record_pose.view(), n);
            }
            // On the bottom layer the input is the very pose the callbacks write, so a later
            // callback sees there what an earlier one changed.
            const AnimationPoseView input = p > 0 ? base.view() : record_pose.view();
            for (u32 c = 0; c < r.callback_count; ++c) {
                const PoseCallback &cb = r.callbacks[c];
                cb.function(const_cast<u64 *>(cb.data), input, sample.view(), record_pose.view(),
                            layer_weight, dt, unit, line_object, vector_fields);
            }
            // The first record overwrites the lower layer's pose in result; later ones are weighed
            // against the sum so far.
            if (accumulated != 0.0f)
                blend::blend_poses_weighted(result.view(), accumulated, record_pose.view(), w, n);
            else
                blend::copy(result.view(), record_pose.view(), n);
            accumulated += w;
        }
        blend::copy(base.view(), result.view(), n);
    }
}

void AnimationBlender::apply_additive_animations() {
    for (const AnimationLayer &layer : layers) {
        const float keep = 1.0f - layer.suppression;
        for (const PlayingAnimation &r : layer.records) {
            // A weight of 0.8 under a suppression of 0.25 adds at 0.6.
            const float w = r.weight() * keep;
            if (r.blend_mode != ANIMATION_BLEND_ADDITIVE || !(w > 0.0f)) continue;
            sample_record(r, sample);
            animation_pose_blend::add_pose(result.view(), sample.view(), w, r.bone_weights, active_bones);
        }
    }
}

} // namespace tarrowen
