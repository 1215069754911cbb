/*
 * Carries a playing story's results over to its units: sampled transform curves into scene graph
 * nodes, and animation clips into the unit's blender. The transform half reads story.samples,
 * which must have been evaluated for the current time, and works in the space of the story's pose.
 * The clip half records in story.applied_clips what it has started, so that later calls only set
 * the time of those clips.
 */
#include "application/story/story_clips.h"

#include "application/story/story_data.h"
#include "application/story/storyteller.h"
#include "application/unit/unit.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace {

// Which parts of the transform the run's curves drive; the other parts keep the node's old values.
enum : u32 { WROTE_POSITION = 1, WROTE_SCALE = 2, WROTE_ANGLES = 4, WROTE_QUATERNION = 8 };

Matrix3x3 identity3() {
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// Turns about the x, y and z axis in that order, each about the axis as the turns before left it.
Matrix3x3 rotation_from_angles(const float angles[3]) {
    // Row k of r is axis k as the earlier turns left it. Angles are in radians, halved for the
    // quaternion; a zero angle adds no turn and is skipped.
    Matrix3x3 r = identity3();
    for (u32 k = 0; k < 3; ++k) {
        if (angles[k] == 0.0f) continue;
        const float s = std::sin(angles[k] / 2);
        const Quaternion q = {r.m[k][0] * s, r.m[k][1] * s, r.m[k][2] * s, std::cos(angles[k] / 2)};
        Matrix3x3 turn;
        math::matrix3x3_from_quaternion(&turn, q);
        math::multiply_matrix3x3(&r, r, turn);
    }
    return r;
}

} // namespace

Unit *story_unit(const PlayingStory &story, u32 unit_index) {
    // The index comes from the story data, which story_data::check does not compare with the unit
    // count.
    if (unit_index >= story.unit_count) return nullptr;
    return unit_reference::dereference(story.units[unit_index]);
}

u32 apply_transform_channels(PlayingStory &story, const void *data, u32 unit_index, Unit &unit,
                             u32 curve_count, u32 first) {
    const StoryCurve *curves = story_data::curves(data);
    const u32 node_name = curves[first].node;
    u32 end = first + 1;
    while (end < curve_count && curves[end].target_kind == StoryCurve::TRANSFORM &&
           curves[end].unit == unit_index && curves[end].node == node_name)
        ++end;
    SceneGraph &graph = unit.scene_graph;
    const i32 node = node_name == 0 ? 0 : unit.find_node(node_name);
    // The end of the run is returned here too, so the caller's loop moves on.
    if (node < 0 || u32(node) >= graph.node_count) return end;

    const LocalTransform old = graph.local[node];
    const Matrix4x4 &pose = story.pose;
    // The node's transform with the pose taken out. Channels the run lacks keep these values, so a
    // lone x curve leaves y and z where they were relative to the pose.
    LocalTransform n = LocalTransform::from_matrix4x4(
        math::multiply(matrix4x4_from_local_transform(old), math::inverse(pose)));
    u32 wrote = 0;
    float angles[3] = {0, 0, 0};
    Quaternion rotation = {0, 0, 0, 1};
    for (u32 i = first; i < end; ++i) {
        const u32 channel = curves[i].target[0];
        const float *value = story.samples[i].value;
        if (channel < 3) {
            (&n.pos.x)[channel] = value[0];
            wrote |= WROTE_POSITION;
        } else if (channel < 6) {
            (&n.scale.x)[channel - 3] = value[0] == 0.0f ? 1e-6f : value[0];
            wrote |= WROTE_SCALE;
        } else if (channel < 9) {
            // Angles without a curve in the run count as 0, not as the node's present angle.
            angles[channel - 6] = value[0];
            wrote |= WROTE_ANGLES;
        } else if (channel == 9) {
            rotation = {value[0], value[1], value[2], value[3]};
            wrote |= WROTE_QUATERNION;
        }
    }
    if (wrote & WROTE_ANGLES) n.rot = rotation_from_angles(angles);
    // Comes second, so a quaternion wins over angles when a run has both.
    if (wrote & WROTE_QUATERNION) math::matrix3x3_from_quaternion(&n.rot, rotation);
    const LocalTransform t = LocalTransform::multiply(n, LocalTransform::from_matrix4x4(pose));

    // Only driven parts are copied back; the rest stay exactly as they were, without the rounding
    // of going through the pose and back.
    LocalTransform result = old;
    if (wrote & WROTE_POSITION) result.pos = t.pos;
    if (wrote & (WROTE_ANGLES | WROTE_QUATERNION)) result.rot = t.rot;
    if (wrote & WROTE_SCALE) result.scale = t.scale;
    graph.local[node] = result;
    graph.mark_changed(u32(node));
    return end;
}

void apply_clips(PlayingStory &story, const u32 *active, u32 count, Unit &unit, ResourceManager *resources) {
    AnimationBlender *blender = unit.animation_blender;
    if (!blender) return;
    static const IdString64 ANIMATION("animation");
    u32 layer = unit.animation_state_machine ? unit.animation_state_machine->num_layers() + 1 : 0;
    for (u32 i = 0; i < count; ++i) {
        bool applied = false;
        for (const AppliedClip &a : story.applied_clips)
            applied |= a.clip == active[i];
        // Without a resource manager no clip can be started, but those already applied still get
        // their time below.
        if (applied || !resources) continue;
        const StoryClip clip = story_data::clip(story.data, active[i]);
        const void *resource = resources->get_void_ptr(ANIMATION, IdString64(clip.animation));
        const float one = 1.0f;
        const u32 id = blender->crossfade(1, &resource, &one, &one, layer++, 0.0f, clip.loop != 0,
                                          ANIMATION_BLEND_NORMAL, nullptr, 0);
        // The story drives the clip's time.
        if (PlayingAnimation *playing = blender->find_animation(id)) playing->speed = 0.0f;
        story.applied_clips.push_back({active[i], id});
    }
    const StoryHeader &h = story_data::header(story.data);
    for (u32 i = 0; i < count; ++i) {
        const StoryClip clip = story_data::clip(story.data, active[i]);
        // Runs after the start loop, so a new clip gets its time in the same call. The clip's time
        // is held inside the clip, then inside the story's range: for a clip from 2 lasting 5 in a
        // story from 0 to 6, story time 6.5 gives 4.5, cut to 4.
        float t = std::fmin(std::fmax(story.time - clip.start, 0.0f), clip.duration);
        t = std::fmin(std::fmax(t, h.start - clip.start), h.end - clip.start);
        for (const AppliedClip &a : story.applied_clips)
            if (a.clip == active[i]) blender->set_time(a.animation, t);
    }
}

} // namespace tarrowen
