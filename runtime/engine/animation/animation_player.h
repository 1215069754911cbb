#pragma once

#include "engine/animation/animation_pose.h"
#include "engine/animation/handle_pool.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"

namespace tarrowen {

class JobManager;
struct InterleavedAnimationEvaluator;

// A user's clock on a clip. The owner (a blender record or a simple animation) adds to `advance`
// or jumps the clock; the player applies both in its next update.
struct AnimationInstance {
    double time = 0.0;
    u32 loop_count = 0;
    float advance = 0.0f;
    u8 reset = 0;
    double reset_time = 0.0;
    u32 bones_wanted = 0;
    float max_start_time = 0.0f;
    float max_drift = 0.0f;
    float clock_fidelity = 1.0f;
    u32 source = 0xFFFFFFFF;
};

// One evaluation of a clip, shared by the instances that started it at nearly the same moment.
struct AnimationClipSource {
    u32 users = 0;
    const void *clip = nullptr;
    const u8 *position = nullptr;
    const u8 *stream_start = nullptr;
    u32 bone_count = 0;
    float length = 0.0f;
    u8 loop = 0;
    InterleavedAnimationEvaluator *evaluator = nullptr;
    AnimationPose pose;
    double time = 0.0;
};

// A world's clip evaluation: instances merge onto clip sources so that a crowd playing one clip
// pays for one evaluation, and every clip source is evaluated in one job kernel per update.
class AnimationPlayer {
public:
    enum : u32 { NO_SOURCE = 0xFFFFFFFF };

    // Without a job manager the kernel runs on the calling thread.
    AnimationPlayer(Allocator &world_allocator, JobManager *jobs);
    ~AnimationPlayer();
    AnimationPlayer(const AnimationPlayer &) = delete;
    AnimationPlayer &operator=(const AnimationPlayer &) = delete;

    // `clip` is a loaded "animation" resource. With `max_start_time` above 0 the instance joins a
    // clip source of the clip (same loop flag) whose time lies in (0, max_start_time).
    u32 start_instance(const void *clip, bool loop, float max_start_time, float max_drift,
                       float clock_fidelity, u32 bones_wanted);
    void release_instance(u32 id);

    AnimationInstance &instance(u32 id) { return instances[id]; }
    AnimationClipSource &source_of(u32 instance_id) { return sources[instances[instance_id].source]; }
    void add_advance(u32 id, float dt) { instances[id].advance += dt; }
    // Jumps the clock; a shared instance is split off before the next evaluation.
    void set_time(u32 id, double t);
    void set_bones_wanted(u32 id, u32 bones) { instances[id].bones_wanted = bones; }

    using WaitCallback = void (*)(void *context);
    // Applies the owners' advances and jumps, evaluates every clip source as one kernel and brings
    // the instances' clocks after it. `wait_callback` runs once while the kernel runs.
    void update(WaitCallback wait_callback = nullptr, void *context = nullptr);

    ChildAllocator allocator; // "animation_player"
    HandlePool<AnimationInstance> instances;
    HandlePool<AnimationClipSource> sources;
    HashMap<const void *, Array<u32>> clip_sources; // clip -> ids of its clip sources
    JobManager *jobs;
    JobKernel kernel;

private:
    u32 create_source(const void *clip, bool loop);
    void split(u32 instance_id);
    void free_source(AnimationClipSource &s);
};

} // namespace tarrowen
