/*
 * Evaluates the clips playing in a world once per clip source and keeps the clocks of instances
 * sharing a source close to it. Starting an instance joins a young enough source or makes a new
 * one, and releasing the last user frees the source. An update splits off instances that jumped or
 * drifted, averages the others into one target time per source, runs the kernel over the sources,
 * then feeds times and wraps back. Ids go through the pool's index to dense positions, which also
 * number the per-source work arrays.
 */
#include "engine/animation/animation_player.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/interleaved_animation_job.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// At most 20 jobs of at least 10 clip sources each; a single job runs on the calling thread.
const JobSplit ANIMATION_JOB_SPLIT = {20, 10, 1};

// What the instances of one clip source ask of the coming evaluation. The target is a running sum
// and bones a running maximum, so both must start at zero.
struct Accumulator {
    u32 bones;
    u8 set_requested;
    double set_time;
    double target;
};

// The count comes from the pose copied from; the other must have room for as many bones.
void copy_pose(AnimationPose &to, const AnimationPose &from) {
    memcpy(to.rotations, from.rotations, sizeof(Quaternion) * from.count);
    memcpy(to.positions, from.positions, sizeof(Vector3) * from.count);
    memcpy(to.scales, from.scales, sizeof(Vector3) * from.count);
}

} // namespace

AnimationPlayer::AnimationPlayer(Allocator &world_allocator, JobManager *jobs_)
    : allocator("animation_player", world_allocator), instances(allocator), sources(allocator),
      clip_sources(allocator), jobs(jobs_) {
    // Only the parts that stay the same are set here; each update fills the stream pointers and
    // item count in a copy.
    kernel.name = "animation_player_job";
    kernel.function = InterleavedAnimationEvaluator::evaluate_batch;
    kernel.stream_count = 2;
    kernel.streams[0].stride = sizeof(InterleavedAnimationJobItem);
    kernel.streams[1].stride = sizeof(InterleavedAnimationJobResult);
}

// The body runs before the members are destroyed, and the allocator is declared first, so it
// outlives the pools and the map that use it.
AnimationPlayer::~AnimationPlayer() {
    for (AnimationClipSource &s : sources.entries)
        free_source(s);
}

void AnimationPlayer::free_source(AnimationClipSource &s) {
    allocator.deallocate(s.evaluator);
    s.evaluator = nullptr;
    s.pose.release();
}

// The new source counts its caller as the first user, so the caller must not add itself again.
u32 AnimationPlayer::create_source(const void *clip, bool loop) {
    const u32 id = sources.allocate();
    AnimationClipSource &s = sources[id];
    const AnimationClipHeader &h = animation_clip::header(clip);
    s.users = 1;
    s.clip = clip;
    s.stream_start = animation_clip::stream_start(clip);
    s.bone_count = h.bone_count;
    s.length = h.length;
    s.loop = loop;
    s.evaluator = static_cast<InterleavedAnimationEvaluator *>(
        allocator.allocate(InterleavedAnimationEvaluator::bytes(h.bone_count), 16).pointer);
    memset(s.evaluator, 0, sizeof(InterleavedAnimationEvaluator));
    s.evaluator->bone_count = h.bone_count;
    s.pose = AnimationPose(allocator, h.bone_count);
    s.position = InterleavedAnimationEvaluator::initialize(s.evaluator, s.stream_start);
    s.time = 0.0;
    clip_sources[clip].push_back(id);
    return id;
}

u32 AnimationPlayer::start_instance(const void *clip, bool loop, float max_start_time, float max_drift,
                                    float clock_fidelity, u32 bones_wanted) {
    u32 source = NO_SOURCE;
    const u32 found = clip_sources.find(clip);
    if (found != HASH_MAP_END) {
        // The source nearest to max_start_time among those started less than it ago.
        double best = 0.0;
        for (u32 id : clip_sources.entries[found].value) {
            const AnimationClipSource &s = sources[id];
            // The lower bound is strict, so a source still at time 0 is not joined. With a
            // max_start_time of 0.2 and sources at 0.05 and 0.15, the one at 0.15 is taken.
            if (s.loop != u8(loop) || !(s.time > 0.0) || !(s.time < double(max_start_time))) continue;
            if (source == NO_SOURCE || s.time > best) {
                source = id;
                best = s.time;
            }
        }
    }
    if (source == NO_SOURCE)
        source = create_source(clip, loop);
    else
        ++sources[source].users;

    const u32 id = instances.allocate();
    AnimationInstance &i = instances[id];
    i.max_start_time = max_start_time;
    i.max_drift = max_drift;
    i.clock_fidelity = clock_fidelity;
    i.bones_wanted = bones_wanted;
    i.source = source;
    return id;
}

void AnimationPlayer::release_instance(u32 id) {
    const u32 source = instances[id].source;
    AnimationClipSource &s = sources[source];
    if (--s.users == 0) {
        // The source leaves its clip's list before its id is released; otherwise a later start
        // could join a freed source. A clip without sources keeps no list.
        const u32 found = clip_sources.find(s.clip);
        Array<u32> &ids = clip_sources.entries[found].value;
        for (u32 &x : ids) {
            if (x != source) continue;
            ids.erase(&x);
            break;
        }
        if (ids.empty()) clip_sources.remove(s.clip);
        free_source(s);
        sources.release(source);
    }
    instances.release(id);
}

// An advance already added still counts: a jump to 2.0 with 0.5 pending asks the evaluator to
// start at 2.0 and reach 2.5.
void AnimationPlayer::set_time(u32 id, double t) {
    AnimationInstance &i = instances[id];
    i.time = t;
    i.reset_time = t;
    i.reset = 1;
}

void AnimationPlayer::split(u32 instance_id) {
    const u32 shared_id = instances[instance_id].source;
    const u32 id = sources.allocate();
    // The allocation may have moved the dense entries: look the shared one up again.
    AnimationClipSource &shared = sources[shared_id];
    AnimationClipSource &s = sources[id];
    // The copy keeps clip, stream position, time and loop flag, so it carries on from where the
    // shared source stands. The evaluator and pose are replaced below to give each source its own
    // memory.
    s = shared;
    --shared.users;
    s.users = 1;
    const u64 bytes = InterleavedAnimationEvaluator::bytes(shared.bone_count);
    s.evaluator = static_cast<InterleavedAnimationEvaluator *>(allocator.allocate(bytes, 16).pointer);
    memcpy(s.evaluator, shared.evaluator, bytes);
    s.pose = AnimationPose(allocator, shared.bone_count);
    copy_pose(s.pose, shared.pose);
    instances[instance_id].source = id;
    clip_sources[s.clip].push_back(id);
}

void AnimationPlayer::update(WaitCallback wait_callback, void *context) {
    if (instances.size() == 0) return;

    // 1. Jumped and drifting instances leave their shared clip source.
    for (u32 k = 0; k < instances.size(); ++k) {
        AnimationInstance &i = instances.entries[k];
        const AnimationClipSource &s = sources[i.source];
        // Each split lowers the user count, so when all users of a source jump, the last one keeps
        // the original.
        if (s.users <= 1) continue;
        if (i.reset || fabsf(float(s.time - i.time)) > i.max_drift) split(instances.ids[k]);
    }

    // 2. Each clip source moves to the mean of its instances' next times, each pulling it a tenth
    // of the way from its clock towards the instance's own.
    TempAllocator ta;
    // Counted after the splits, which add sources.
    const u32 n = sources.size();
    Array<Accumulator> acc(ta);
    acc.resize(n);
    for (u32 k = 0; k < instances.size(); ++k) {
        AnimationInstance &i = instances.entries[k];
        const u32 at = sources.index[i.source];
        const AnimationClipSource &s = sources.entries[at];
        Accumulator &a = acc[at];
        if (i.bones_wanted > a.bones) a.bones = i.bones_wanted;
        if (i.reset) {
            a.set_requested = 1;
            a.set_time = i.reset_time;
            i.time += i.advance;
            // Assigned, not summed: step 1 has left a jumped instance as the only user of its
            // source.
            a.target = i.time;
        } else {
            // With the source at 1.0, an advance of 0.03 and the instance at 1.2, next is 1.0 +
            // 0.03 + 0.02 = 1.05. If a second user gives 1.03, the target is 1.04. The instance's
            // time must be read before its own advance is added.
            const double next = s.time + double(i.advance) + 0.1 * (i.time - s.time);
            a.target += (next > 0.0 ? next : 0.0) / double(s.users);
            i.time += i.advance;
        }
    }

    // 3. One kernel over every clip source.
    Array<InterleavedAnimationJobItem> items(ta);
    Array<InterleavedAnimationJobResult> results(ta);
    items.resize(n);
    results.resize(n);
    for (u32 k = 0; k < n; ++k) {
        const AnimationClipSource &s = sources.entries[k];
        const Accumulator &a = acc[k];
        InterleavedAnimationJobItem &it = items[k];
        it.target_time = a.target;
        it.length = s.length;
        // The pose holds the clip's bones; an owner may want more.
        it.bone_count = a.bones < s.bone_count ? a.bones : s.bone_count;
        it.position = s.position;
        it.auxiliary = static_cast<const u8 *>(s.clip) + animation_clip::header(s.clip).auxiliary_offset;
        it.stream_start = s.stream_start;
        it.rotations = s.pose.rotations;
        it.positions = s.pose.positions;
        it.scales = s.pose.scales;
        it.evaluator = s.evaluator;
        it.set_time = float(a.set_time);
        it.set_requested = a.set_requested;
        it.looping = s.loop;
    }
    JobKernel k = kernel;
    k.streams[0].pointer = items.data();
    k.streams[1].pointer = results.data();
    k.item_count = n;
    u32 batch = JOB_BATCH_NONE;
    if (jobs)
        batch = jobs->run_kernel(k, ANIMATION_JOB_SPLIT);
    else
        k.function(&k);
    // The callback must not start or release instances: items point into the sources' memory and
    // results are matched by dense position. Without a job manager the kernel has already finished
    // here.
    if (wait_callback) wait_callback(context);
    if (jobs) jobs->wait(batch);

    // 4. The clip sources take their results.
    for (u32 k = 0; k < n; ++k) {
        sources.entries[k].position = results[k].position;
        sources.entries[k].time = results[k].time;
    }

    // 5. Wraps count as loops; a shared instance's clock follows its clip source, at most 1 / f
    // times faster or f times slower than its advance.
    for (u32 k = 0; k < instances.size(); ++k) {
        AnimationInstance &i = instances.entries[k];
        const u32 at = sources.index[i.source];
        const AnimationClipSource &s = sources.entries[at];
        for (u32 w = 0; w < results[at].wrap_count; ++w) {
            ++i.loop_count;
            // In a clip of length 2, a clock at 2.1 becomes 0.1, while one lagging at 1.95 becomes
            // -0.05.
            i.time -= double(s.length);
        }
        const float f = i.clock_fidelity;
        if (s.users > 1 && f != 1.0f) {
            float d = float(s.time - i.time);
            // With f 0.5 and an advance of 0.1, the correction lies between -0.05 and 0.1, so the
            // clock moves 0.05 to 0.2 in this update.
            const float most = (1.0f - f) * i.advance / f, least = (f - 1.0f) * i.advance;
            if (d > most) d = most;
            if (d < least) d = least;
            i.time += double(d);
        }
        // Cleared last because the limits above still need the advance.
        i.advance = 0.0f;
        i.reset = 0;
    }
}

} // namespace tarrowen
