// A frame of 100 unit blenders beside a plain loop of the same blend arithmetic.
//
// blend_100x60: 100 blenders of 60 bones, each with two records crossfading on layer 0 (weights
// 0.6 and 0.4, held there so that the frame is the same every time) and a masked record on layer
// 1 at 0.5, written into a 61-node scene graph by the blender manager's job body on the calling
// thread: update_time, blend_layers, the additive pass and the scene-graph output. "plain_loop"
// does the same per bone work straight from the clip poses: the weighted lerp and nlerp of layer
// 0, the masked lerp and nlerp of layer 1, and the matrix of the rotation with the position into
// the node. Neither allocates per frame.

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_blender_manager.h"
#include "engine/animation/animation_player.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace game_data;

namespace {

constexpr u32 BONES = 60, UNITS = 100;

ClipSource pose_clip(float phase) {
    ClipSource c;
    c.bone_count = BONES;
    for (u32 b = 0; b < BONES; ++b) {
        const float a = sinf(phase + float(b)) * 0.5f;
        c.positions.push_back({sinf(phase * b), cosf(phase + b), float(b)});
        c.rotations.push_back({sinf(a), 0, 0, cosf(a)});
        c.scales.push_back({1, 1, 1});
    }
    return c;
}

struct Scene {
    Scene() {
        BonesSource s;
        s.names.push_back("root");
        for (u32 b = 1; b < BONES; ++b)
            s.names.push_back("bone" + std::to_string(b));
        s.lods = {BONES};
        bones = std::make_unique<ClipBlock>(write_bones(s));
        for (float phase : {0.1f, 0.7f, 1.3f})
            clips.push_back(std::make_unique<ClipBlock>(write_animation_clip(pose_clip(phase))));
        for (u32 b = 0; b < BONES; ++b)
            mask.push_back(b % 2 ? 1.0f : 0.0f);
    }
    std::unique_ptr<ClipBlock> bones;
    std::vector<std::unique_ptr<ClipBlock>> clips;
    std::vector<float> mask;
};

void blend_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    Scene scene;
    AnimationPlayer player(a, nullptr);
    AnimationBlenderManager manager(player, nullptr);
    std::vector<std::unique_ptr<SceneGraph>> graphs;
    for (u32 u = 0; u < UNITS; ++u) {
        graphs.push_back(std::make_unique<SceneGraph>(a, BONES + 1));
        SceneGraph &g = *graphs.back();
        const u32 *names = reinterpret_cast<const u32 *>(scene.bones->data) + 2;
        for (u32 n = 0; n < BONES; ++n)
            g.names[n + 1] = names[n];
        AnimationBlender *b = manager.create(g, scene.bones->data, nullptr, nullptr, nullptr);
        const u32 first = b->crossfade(scene.clips[0]->data, 0, 0, true, 0, nullptr, 0);
        const u32 second = b->crossfade(scene.clips[1]->data, 0, 0.5f, true, 0, nullptr, 0);
        const u32 upper = b->crossfade(scene.clips[2]->data, 1, 0.5f, true, 0, scene.mask.data(), 0);
        const float unset = AnimationBlender::UNSET;
        b->find_animation(first)->fade = {0.6f, unset, 0, unset};
        b->find_animation(second)->fade = {0.4f, unset, 0, unset};
        b->find_animation(upper)->fade = {0.5f, unset, 0, unset};
    }
    player.update();
    for (auto _ : state) {
        manager.update(0.0f); // dt 0: the held weights stay
        benchmark::DoNotOptimize(graphs[0]->local[1].pos);
    }
}

void plain_loop(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    Scene scene;
    AnimationPlayer player(a, nullptr);
    u32 ids[3];
    for (u32 c = 0; c < 3; ++c)
        ids[c] = player.start_instance(scene.clips[c]->data, true, 0, 0, 1, BONES);
    player.update();
    const AnimationPose *poses[3] = {&player.source_of(ids[0]).pose, &player.source_of(ids[1]).pose,
                                     &player.source_of(ids[2]).pose};
    std::vector<std::unique_ptr<SceneGraph>> graphs;
    for (u32 u = 0; u < UNITS; ++u)
        graphs.push_back(std::make_unique<SceneGraph>(a, BONES + 1));
    const auto nlerp = [](const Quaternion &x, const Quaternion &y, float t) {
        const float d = x.x * y.x + x.y * y.y + x.z * y.z + x.w * y.w;
        const float s = d < 0 ? -1.0f : 1.0f;
        Quaternion q = {s * x.x + (y.x - s * x.x) * t, s * x.y + (y.y - s * x.y) * t,
                        s * x.z + (y.z - s * x.z) * t, s * x.w + (y.w - s * x.w) * t};
        const float l = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return Quaternion{q.x / l, q.y / l, q.z / l, q.w / l};
    };
    for (auto _ : state) {
        for (u32 u = 0; u < UNITS; ++u) {
            SceneGraph &g = *graphs[u];
            for (u32 b = 1; b < BONES; ++b) {
                const Vector3 p0 = poses[0]->positions[b], p1 = poses[1]->positions[b],
                              p2 = poses[2]->positions[b];
                Vector3 p = {p0.x + (p1.x - p0.x) * 0.4f, p0.y + (p1.y - p0.y) * 0.4f,
                             p0.z + (p1.z - p0.z) * 0.4f};
                Quaternion q = nlerp(poses[0]->rotations[b], poses[1]->rotations[b], 0.4f);
                const float w = 0.5f * scene.mask[b];
                p = {p2.x * w + p.x * (1 - w), p2.y * w + p.y * (1 - w), p2.z * w + p.z * (1 - w)};
                q = nlerp(q, poses[2]->rotations[b], w);
                NodeTransform &t = g.local[b + 1];
                math::matrix3x3_from_quaternion(&t.rot, q);
                t.pos = p;
                g.mark_changed(b + 1);
            }
        }
        benchmark::DoNotOptimize(graphs[0]->local[1].pos);
    }
    player.release_instance(ids[0]);
    player.release_instance(ids[1]);
    player.release_instance(ids[2]);
}

} // namespace

BENCHMARK(blend_ours)->Name("blend_100x60/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_loop)->Name("blend_100x60/plain_loop")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
