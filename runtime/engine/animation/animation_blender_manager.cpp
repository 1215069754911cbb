/*
 * Keeps blenders and their scene graph bindings in two arrays where one index means one unit, so
 * each insertion and removal touches both. An update passes the arrays as two streams to one
 * kernel, waits for it, and only then lets the blenders drop finished records. Events stay in the
 * blenders until a separate call collects them.
 */
#include "engine/animation/animation_blender_manager.h"

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_event_stream.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"

#include <cstring>

namespace tarrowen {

namespace {

// At most 20 jobs of at least 10 blenders each; a single job runs on the calling thread.
const JobSplit BLENDER_JOB_SPLIT = {20, 10, 1};

} // namespace

AnimationBlenderManager::AnimationBlenderManager(AnimationPlayer &player, JobManager *jobs)
    : allocator("animation_blenders", memory_globals::default_allocator()), player(&player),
      blenders(allocator), bindings(allocator), jobs(jobs) {
    // The parts of the kernel that stay fixed; update copies it and fills in pointers, count and
    // dt. A stride of one pointer lets a job's slice start at any index.
    kernel.name = "animation_blender_job";
    kernel.function = job;
    kernel.stream_count = 2;
    kernel.streams[0].stride = sizeof(AnimationBlender *);
    kernel.streams[1].stride = sizeof(BlenderSceneGraphBinding *);
}

AnimationBlenderManager::~AnimationBlenderManager() {
    while (!blenders.empty())
        destroy(blenders.back());
}

AnimationBlender *AnimationBlenderManager::create(SceneGraph &graph, const void *bones, void *unit,
                                                  void *line_object, void *vector_fields) {
    AnimationBlender *blender =
        make_new<AnimationBlender>(allocator, allocator, *player, bones, unit, line_object, vector_fields);
    blenders.push_back(blender);
    bindings.push_back(make_new<BlenderSceneGraphBinding>(allocator, *blender, graph, bones));
    return blender;
}

// Finds the blender by a linear search; a pointer not in the list does nothing. Removing index 1
// of 4 moves entry 3 there in both arrays, so pairs hold but the order changes.
void AnimationBlenderManager::destroy(AnimationBlender *blender) {
    for (u32 i = 0; i < blenders.size(); ++i) {
        if (blenders[i] != blender) continue;
        make_delete(allocator, blender);
        make_delete(allocator, bindings[i]);
        blenders[i] = blenders.back();
        bindings[i] = bindings.back();
        blenders.pop_back();
        bindings.pop_back();
        return;
    }
}

void AnimationBlenderManager::job(JobKernel *k) {
    AnimationBlender *const *b = static_cast<AnimationBlender *const *>(k->streams[0].pointer);
    BlenderSceneGraphBinding *const *s =
        static_cast<BlenderSceneGraphBinding *const *>(k->streams[1].pointer);
    float dt;
    memcpy(&dt, &k->user_data, sizeof dt);
    const u32 n = k->item_count;
    // Each pass covers the whole slice before the next: additive poses go on top of the blended
    // layers, and the bindings write out last.
    for (u32 i = 0; i < n; ++i)
        b[i]->update_time(dt);
    for (u32 i = 0; i < n; ++i)
        b[i]->blend_layers(dt);
    for (u32 i = 0; i < n; ++i)
        b[i]->apply_additive_animations();
    for (u32 i = 0; i < n; ++i)
        s[i]->apply(true);
}

void AnimationBlenderManager::update(float dt) {
    JobKernel k = kernel;
    k.streams[0].pointer = blenders.data();
    k.streams[1].pointer = bindings.data();
    k.item_count = blenders.size();
    memcpy(&k.user_data, &dt, sizeof dt);
    if (k.item_count) {
        // Waiting keeps both arrays unchanged while jobs read them, and the removal below then has
        // the blenders to itself.
        if (jobs)
            jobs->wait(jobs->run_kernel(k, BLENDER_JOB_SPLIT));
        else
            job(&k);
    }
    for (AnimationBlender *b : blenders)
        b->remove_finished();
}

void AnimationBlenderManager::collect_events(Array<u8> &stream) {
    for (AnimationBlender *b : blenders) {
        for (u32 id : b->events)
            animation_event_stream::write_animation_event(stream, id, b->unit);
        b->events.clear();
    }
}

} // namespace tarrowen
