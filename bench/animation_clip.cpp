// Clip evaluation beside a plain sampler of the same keys, and the player's merging.
//
// clip_60_bones: one 60-bone clip of 2 s with 30 keys a second on every channel, evaluated forward
// at 60 Hz over its whole length. "ours" runs the interleaved evaluator through the job's evaluate
// (root motion included); "binary_search_lerp" holds the decoded keys per channel, finds the two
// keys around each sample time by binary search and lerps them (nlerp for rotations). Both take
// the same number of bone samples, so the ratio is per bone sample. Neither allocates per frame.
//
// player_1000: one player update of 1000 instances of that clip. "ours" starts them within
// max_start_time so they share one clip source; "separate" gives each its own.

#include "game_data/animation_clip_writer.h"
#include "bench_ratio.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/interleaved_animation_job.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace game_data;

namespace {

// FRAMES has to follow LENGTH: 120 frames at 60 Hz cover the 2 s, with the last sample at 119/60,
// about 1.983 s, just short of the clip's end. A longer clip with the same FRAMES would be
// evaluated only in part.
constexpr u32 BONES = 60, KEYS_PER_SECOND = 30, FRAMES = 120;
constexpr float LENGTH = 2.0f;

// The rate grows with the bone, from 1 rad/s for bone 0 to 6.9 rad/s for bone 59, and channel and
// component shift the phase, so the curves differ between bones and channels.
float value_at(u32 bone, u32 channel, u32 component, float t) {
    return sinf(t * (1.0f + 0.1f * float(bone)) + float(channel * 4 + component));
}

// Keys are pushed by time first, then bone, then channel. The reference appends them in this order
// and searches them, so times must rise within each channel.
ClipSource make_clip() {
    ClipSource c;
    c.bone_count = BONES;
    c.length = LENGTH;
    for (u32 b = 0; b < BONES; ++b) {
        c.positions.push_back({value_at(b, 0, 0, 0), value_at(b, 0, 1, 0), value_at(b, 0, 2, 0)});
        c.rotations.push_back({0, 0, 0, 1});
        c.scales.push_back({1, 1, 1});
    }
    // Starts at 1 because the initial pose stands for time 0. The last step, k = 60, lands on 2.0,
    // the clip's length.
    for (u32 k = 1; k <= u32(LENGTH * KEYS_PER_SECOND); ++k) {
        const float t = float(k) / KEYS_PER_SECOND;
        for (u32 b = 0; b < BONES; ++b) {
            c.keys.push_back(
                {CLIP_POSITION, b, t, {value_at(b, 0, 0, t), value_at(b, 0, 1, t), value_at(b, 0, 2, t)}});
            // Half the angle, as a quaternion takes it: (sin a, 0, 0, cos a) is a turn about x of
            // unit length, so no normalising is needed here.
            const float a = value_at(b, 1, 0, t) * 0.5f;
            c.keys.push_back({CLIP_ROTATION, b, t, {sinf(a), 0, 0, cosf(a)}});
            c.keys.push_back({CLIP_SCALE, b, t, {1 + 0.1f * value_at(b, 2, 0, t), 1, 1}});
        }
    }
    return c;
}

// Built on the first call and kept, so both clip evaluations work from the same keys.
const ClipSource &clip_source() {
    static const ClipSource c = make_clip();
    return c;
}
const ClipBlock &clip_block() {
    static const ClipBlock block(write_animation_clip(clip_source()));
    return block;
}

void evaluator_ours(benchmark::State &state) {
    const ClipBlock &block = clip_block();
    Allocator &a = memory_globals::default_allocator();
    auto *e = static_cast<InterleavedAnimationEvaluator *>(
        a.allocate(InterleavedAnimationEvaluator::bytes(BONES), 16).pointer);
    memset(e, 0, sizeof *e);
    // initialize is given no bone count, so this has to be set before the first call to it.
    e->bone_count = BONES;
    AnimationPose pose(a, BONES);
    const u8 *start = animation_clip::stream_start(block.data);
    InterleavedAnimationJobItem item = {};
    item.length = LENGTH;
    item.bone_count = BONES;
    item.stream_start = start;
    item.rotations = pose.rotations;
    item.positions = pose.positions;
    item.scales = pose.scales;
    item.evaluator = e;
    for (auto _ : state) {
        // Times only rise within one pass, and each result's position is handed to the next call.
        // Going back to time 0 therefore needs the evaluator initialized again from the start of
        // the stream.
        item.position = InterleavedAnimationEvaluator::initialize(e, start);
        for (u32 f = 0; f < FRAMES; ++f) {
            InterleavedAnimationJobResult r;
            item.target_time = double(f) / 60.0;
            InterleavedAnimationEvaluator::evaluate(item, r);
            item.position = r.position;
        }
        benchmark::DoNotOptimize(pose.positions[BONES - 1]);
    }
    // One iteration counts 120 * 60 = 7200 bone samples, as in the reference.
    state.SetItemsProcessed(state.iterations() * FRAMES * BONES);
    pose.release();
    a.deallocate(e);
}

// The reference: every channel's decoded keys (the initial pose as the key at 0).
struct Channel {
    std::vector<float> times;
    std::vector<float> values; // width per key
    u32 width;
};

float lerp(float a, float b, float s) {
    return a + (b - a) * s;
}

// Needs at least one key and rising times. With keys at 0, 1/30 and 2/30, t = 0.05 gives hi = 2,
// lo = 1 and s = 0.5, halfway between the last two.
void sample(const Channel &c, float t, float *out) {
    const size_t n = c.times.size();
    size_t hi = size_t(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
    if (hi == 0) hi = 1;
    // From the last key's time on, and for a channel with a single key, the last value is held.
    if (hi >= n) {
        std::copy_n(&c.values[(n - 1) * c.width], c.width, out);
        return;
    }
    const size_t lo = hi - 1;
    const float s = (t - c.times[lo]) / (c.times[hi] - c.times[lo]);
    for (u32 i = 0; i < c.width; ++i)
        out[i] = lerp(c.values[lo * c.width + i], c.values[hi * c.width + i], s);
}

void binary_search_lerp(benchmark::State &state) {
    const ClipSource &src = clip_source();
    std::vector<Channel> channels(BONES * 3);
    for (u32 b = 0; b < BONES; ++b) {
        Channel &p = channels[b * 3], &r = channels[b * 3 + 1], &s = channels[b * 3 + 2];
        p = {{0}, {src.positions[b].x, src.positions[b].y, src.positions[b].z}, 3};
        r = {{0}, {0, 0, 0, 1}, 4};
        s = {{0}, {1, 1, 1}, 3};
    }
    for (const ClipKey &k : src.keys) {
        // The key's channel number is used as an offset, so position, rotation and scale must
        // number 0, 1 and 2 to match the layout set up above.
        Channel &c = channels[k.bone * 3 + k.channel];
        c.times.push_back(k.time);
        c.values.insert(c.values.end(), k.v, k.v + c.width);
    }
    std::vector<Quaternion> rotations(BONES);
    std::vector<Vector3> positions(BONES), scales(BONES);
    for (auto _ : state) {
        for (u32 f = 0; f < FRAMES; ++f) {
            const float t = float(f) / 60.0f;
            for (u32 b = 0; b < BONES; ++b) {
                // sample writes width floats in a row from this address, so it relies on x, y and
                // z lying next to each other.
                sample(channels[b * 3], t, &positions[b].x);
                Quaternion &q = rotations[b];
                sample(channels[b * 3 + 1], t, &q.x);
                // A lerp between two unit quaternions comes out shorter than 1. No sign check is
                // needed for these keys: the half angle stays within 0.5 either way, so the dot
                // product of two neighbours is at least cos(1), about 0.54.
                const float inv = 1.0f / sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
                sample(channels[b * 3 + 2], t, &scales[b].x);
            }
        }
        benchmark::DoNotOptimize(positions[BONES - 1]);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES * BONES);
}

// Set in main before the benchmarks run and deleted after them; player_update dereferences it
// without a check.
ThreadManager *thread_manager;

template <bool Merged> void player_update(benchmark::State &state) {
    ThreadPool pool(3, *thread_manager);
    JobManager jobs(pool);
    AnimationPlayer player(memory_globals::default_allocator(), &jobs);
    const void *clip = clip_block().data;
    std::vector<u32> ids;
    const u32 first = player.start_instance(clip, true, Merged ? 0.1f : 0.0f, 10.0f, 1.0f, BONES);
    // The first instance is moved 0.01 s on before the others start. That is within the 0.1 s
    // limit of the merged case but beyond the limit of 0 in the separate one.
    player.add_advance(first, 0.01f);
    player.update();
    ids.push_back(first);
    for (u32 i = 1; i < 1000; ++i)
        ids.push_back(player.start_instance(clip, true, Merged ? 0.1f : 0.0f, 10.0f, 1.0f, BONES));
    for (auto _ : state) {
        for (u32 id : ids)
            player.add_advance(id, 1.0f / 60.0f);
        player.update();
    }
    // Shows in the results whether the instances really shared a source.
    state.counters["sources"] = double(player.sources.size());
}

} // namespace

BENCHMARK(evaluator_ours)->Name("clip_60_bones/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(binary_search_lerp)->Name("clip_60_bones/binary_search_lerp")->Unit(benchmark::kMicrosecond);
// Real time, because the player is given jobs on a pool of 3 threads, whose work the main thread's
// CPU time would leave out.
BENCHMARK(player_update<true>)->Name("player_1000/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(player_update<false>)->Name("player_1000/separate")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    memory_globals::init();
    // The thread manager takes the default allocator, so it is made after init and deleted before
    // shutdown.
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    const int result = bench_ratio::main(argc, argv);
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
