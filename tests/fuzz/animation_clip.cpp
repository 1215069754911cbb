// Arbitrary bytes as an "animation" clip. Whatever validates must evaluate at any time, looping or
// not, without reading outside the bytes or writing outside its evaluator and pose; the rest must
// be refused.
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_pose.h"
#include "engine/animation/interleaved_animation_job.h"
#include "game_data/animation_clip_writer.h"
#include "support/bounded_allocator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A block of exactly the input's size, aligned as the loader's, so that any read past the end
    // is seen.
    const game_data::ClipBlock copy(std::vector<u8>(data, data + size));
    void *block = copy.data;
    if (animation_clip::validate(block, size)) {
        const AnimationClipHeader &h = animation_clip::header(block);
        // The initial pose takes at least 16 bytes a bone: the evaluator is bounded by the data.
        if (u64(h.bone_count) * 16 > size) __builtin_trap();
        test::BoundedAllocator a;
        auto *e = static_cast<InterleavedAnimationEvaluator *>(
            a.allocate(InterleavedAnimationEvaluator::bytes(h.bone_count), 16).pointer);
        memset(e, 0, sizeof *e);
        e->bone_count = h.bone_count;
        const u8 *start = animation_clip::stream_start(block);
        AnimationPose pose(a, h.bone_count);
        InterleavedAnimationJobItem item = {};
        item.length = h.length;
        item.bone_count = h.bone_count;
        item.position = InterleavedAnimationEvaluator::initialize(e, start);
        item.stream_start = start;
        item.rotations = pose.rotations;
        item.positions = pose.positions;
        item.scales = pose.scales;
        item.evaluator = e;
        const double targets[] = {0.0, 0.5, 0.25, 3.0, 1e3, -1.0, 2000.0, NAN, 0.0};
        for (u8 looping = 0; looping < 2; ++looping) {
            item.looping = looping;
            for (double t : targets) {
                InterleavedAnimationJobResult r;
                item.target_time = t;
                item.set_requested = t == 0.5;
                item.set_time = 0.125f;
                InterleavedAnimationEvaluator::evaluate(item, r);
                const u8 *end = static_cast<const u8 *>(block) + size;
                if (r.position < start || r.position + 2 > end) __builtin_trap();
                item.position = r.position;
                if (e->event_count > InterleavedAnimationEvaluator::MAX_EVENTS) __builtin_trap();
            }
        }
        pose.release();
        a.deallocate(e);
        if (a.live != 0) __builtin_trap();
    }
    return 0;
}
