#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct JobKernel;
struct InterleavedAnimationJobItem;
struct InterleavedAnimationJobResult;

struct AnimationVectorKey {
    float time, x, y, z;
};
struct AnimationRotationKey {
    float time, x, y, z, w;
};

// Four keys per channel, k0 to k3 in ascending time; while time runs forward it lies in
// [k1.time, k2.time).
struct AnimationBoneKeys {
    AnimationVectorKey position[4];
    AnimationRotationKey rotation[4];
    AnimationVectorKey scale[4];
};
static_assert(sizeof(AnimationBoneKeys) == 208);

// Walks a clip's stream forward once, keeping a Hermite window per channel and bone. One block of
// `bytes(B)`, 16-byte aligned: this header followed by B AnimationBoneKeys.
struct InterleavedAnimationEvaluator {
    enum : u32 { MAX_EVENTS = 16 };

    static u64 bytes(u32 bone_count) {
        return sizeof(InterleavedAnimationEvaluator) + u64(bone_count) * sizeof(AnimationBoneKeys);
    }
    AnimationBoneKeys *bones() { return reinterpret_cast<AnimationBoneKeys *>(this + 1); }
    const AnimationBoneKeys *bones() const { return reinterpret_cast<const AnimationBoneKeys *>(this + 1); }

    // Back to the initial pose at time 0; the gathered events stay. Returns the position after the
    // initial pose item.
    static const u8 *initialize(InterleavedAnimationEvaluator *e, const u8 *stream_start);
    // Consumes the item at `position` when it is due at `t`: returns the position after it, or the
    // same position for an item not yet due and for END.
    static const u8 *advance_one(InterleavedAnimationEvaluator *e, const u8 *position, float t);
    // Sets the time and consumes every item due by then.
    static const u8 *advance_to(InterleavedAnimationEvaluator *e, const u8 *position, float t);

    // One evaluation of a clip source: jumps to a requested time without root motion, advances to
    // the target, wraps a looping clip once, writes the first N bones and puts the root's motion
    // since the last evaluation in place of the root.
    static void evaluate(const InterleavedAnimationJobItem &item, InterleavedAnimationJobResult &result);
    // The player's kernel: stream 0 its items, stream 1 their results, evaluated in index order.
    static void evaluate_batch(JobKernel *job);

    Vector3 sample_position(u32 bone) const;
    Quaternion sample_rotation(u32 bone) const; // normalised; a zero result is the identity
    Vector3 sample_scale(u32 bone) const;

    float time;
    u8 at_end;
    u32 bone_count;
    u32 event_count; // gathered since the blender last collected them
    u32 events[MAX_EVENTS];
};
static_assert(sizeof(InterleavedAnimationEvaluator) == 80);

// One evaluation of one clip source, built by the player.
struct InterleavedAnimationJobItem {
    double target_time;
    float length;
    u32 bone_count; // leading bones to write
    const u8 *position;
    const u8 *auxiliary; // handed on, not read
    const u8 *stream_start;
    Quaternion *rotations;
    Vector3 *positions;
    Vector3 *scales;
    InterleavedAnimationEvaluator *evaluator;
    float set_time;
    u8 set_requested;
    u8 looping;
};

struct InterleavedAnimationJobResult {
    double time;
    const u8 *position;
    u32 wrap_count; // 0 or 1
};

} // namespace tarrowen
