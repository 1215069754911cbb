#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"

namespace tarrowen {

class AnimationBlender;
class AnimationPlayer;
class BlenderSceneGraphBinding;
class JobManager;
class SceneGraph;

// A world's unit blenders, each paired with the binding that writes it into its unit's scene graph,
// all advanced and written by one job kernel per update.
class AnimationBlenderManager {
public:
    // Without a job manager the kernel runs on the calling thread.
    AnimationBlenderManager(AnimationPlayer &player, JobManager *jobs);
    ~AnimationBlenderManager();
    AnimationBlenderManager(const AnimationBlenderManager &) = delete;
    AnimationBlenderManager &operator=(const AnimationBlenderManager &) = delete;

    AnimationBlender *create(SceneGraph &graph, const void *bones, void *unit, void *line_object,
                             void *vector_fields);
    // The last blender and binding take the destroyed ones' places.
    void destroy(AnimationBlender *blender);
    // Time, layers, additive pass and output for every blender, then their finished records go.
    void update(float dt);
    // One record {16, animation event, event id, 0, u64 unit} per collected event, blender by
    // blender; the blenders' lists are emptied.
    void collect_events(Array<u8> &stream);

    // The job body over a slice of the blender and binding lists; dt is shared.
    static void job(JobKernel *kernel);

    ChildAllocator allocator; // "animation_blenders"
    AnimationPlayer *player;
    Array<AnimationBlender *> blenders;
    Array<BlenderSceneGraphBinding *> bindings; // parallel to blenders
    JobManager *jobs;
    JobKernel kernel;
};

} // namespace tarrowen
