// A world's animation state machine update beside a plain loop of the same work.
//
// update_1000x2/ours: 1000 machines, each with two layers in BLEND states of three clips whose
// weights are 12-word expressions over the machine's two variables, updated by the manager with
// four job workers: the parallel phase evaluates the weights, the serial phase writes them into the
// blender records and advances the layer times and speeds. "plain_loop" does the same arithmetic
// on one thread with nothing around it: per layer the three weight expressions and the speed
// expression through the same evaluator, the weights (clamped at 0) written into the same kind of
// blender records, the weighted length and the time step. Neither allocates in its parallel work.

#include "../tests/support/archive_over.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_expression.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_state_machine_manager.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

constexpr u32 MACHINES = 1000, LAYERS = 2, CLIPS = 3, WORKERS = 4;
const float DT = 1.0f / 60.0f;
// ((v0 * a + v1 * b) - c) * v0 per weight, with these constants.
const float A[CLIPS] = {0.5f, 0.25f, 0.125f}, B[CLIPS] = {0.3f, 0.6f, 0.9f}, C[CLIPS] = {0.1f, 0.2f, 0.05f};

// The weights the expressions give with the machine's default variables.
bool weights_right(const float *weights) {
    for (u32 c = 0; c < CLIPS; ++c) {
        const float x = ((0.8f * A[c] + 0.4f * B[c]) - C[c]) * 0.8f;
        if (std::fabs(weights[c] - (x < 0.0f ? 0.0f : x)) > 1e-6f) return false;
    }
    return true;
}

StateMachineSource blend_machine() {
    StateMachineSource m;
    m.variable_names = {1, 2};
    m.variable_defaults = {0.8f, 0.4f};
    for (u32 layer = 0; layer < LAYERS; ++layer) {
        StateSource s;
        s.type = STATE_BLEND;
        s.loop = 1;
        s.program = {expression_constant(1.0f), EXPRESSION_END};
        s.speed_expression = 0;
        for (u32 c = 0; c < CLIPS; ++c) {
            s.animations.push_back(IdString64(c == 0 ? "a" : c == 1 ? "b" : "c").id());
            s.weight_expressions.push_back(u32(s.program.size()));
            const u32 words[12] = {expression_variable(0), expression_constant(A[c]), expression_operator(2),
                                   expression_variable(1), expression_constant(B[c]), expression_operator(2),
                                   expression_operator(0), expression_constant(C[c]), expression_operator(1),
                                   expression_variable(0), expression_operator(2),    EXPRESSION_END};
            s.program.insert(s.program.end(), words, words + 12);
        }
        m.layers.push_back({{s}, 0});
    }
    return m;
}

// Clips, a one-bone skeleton, the machine resource, a player and one blender per machine.
struct Scene {
    Scene() : bones(write_bones({{"root"}, {1}})), graph(a, 1), player(a, nullptr) {
        resources.register_type("animation");
        for (const char *name : {"a", "b", "c"}) {
            ClipSource c;
            c.length = name[0] == 'a' ? 1.0f : 1.5f;
            clips.push_back(std::make_unique<ClipBlock>(write_animation_clip(c)));
            ScopedLock l(resources.lock);
            resources.find_type(IdString64("animation").id())->resources[IdString64(name)] = {
                clips.back()->data, 1};
        }
        ArchiveOver in(a, write_state_machine(blend_machine()));
        const IdString64 name("bench_machine");
        machine = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, a, nullptr));
        for (u32 i = 0; i < MACHINES; ++i)
            blenders.push_back(
                std::make_unique<AnimationBlender>(a, player, bones.data, nullptr, nullptr, nullptr));
    }
    ~Scene() {
        blenders.clear();
        animation_state_machine_resource::destroy(nullptr, machine, a, nullptr);
        ScopedLock l(resources.lock);
        for (const char *name : {"a", "b", "c"})
            resources.find_type(IdString64("animation").id())->resources.remove(IdString64(name));
    }
    Allocator &a = memory_globals::default_allocator();
    ClipBlock bones;
    ResourceManager resources{nullptr, nullptr, a};
    SceneGraph graph;
    AnimationPlayer player;
    std::vector<std::unique_ptr<ClipBlock>> clips;
    AnimationStateMachineResource *machine = nullptr;
    std::vector<std::unique_ptr<AnimationBlender>> blenders;
};

void update_ours(benchmark::State &state) {
    Scene scene;
    ThreadManager threads(scene.a, "main");
    ThreadPool pool(WORKERS, threads);
    AnimationStateMachineManager manager(&scene.resources, {});
    for (u32 i = 0; i < MACHINES; ++i)
        manager.create(*scene.machine, IdString64("bench_machine"), *scene.blenders[i], nullptr, scene.graph,
                       scene.bones.data, IdString64("root"));
    for (auto _ : state) {
        manager.update(&pool, DT);
        manager.events.clear();
    }
    benchmark::DoNotOptimize(manager.machines[0]->layers[0].time);
    // Every layer of every machine: its clips' weights as the expressions give them, and as far on
    // as the first machine's first layer.
    const double time = manager.machines[0]->layers[0].time;
    bool wrong = false;
    for (u32 i = 0; i < MACHINES; ++i)
        for (u32 layer = 0; layer < LAYERS; ++layer) {
            const StateMachineLayerState &l = manager.machines[i]->layers[layer];
            const PlayingAnimation *r = scene.blenders[i]->find_animation(l.playing_id);
            if (!r || !weights_right(r->weights) || l.time != time || !(time > 0.0)) wrong = true;
        }
    if (wrong) state.SkipWithError("a machine's weights or time are wrong");
    while (!manager.machines.empty())
        manager.destroy(manager.machines.back());
}

struct PlainLayer {
    PlayingAnimation *record;
    double time;
    float speed;
};

void plain_loop(benchmark::State &state) {
    Scene scene;
    std::vector<PlainLayer> layers;
    const void *clips[CLIPS] = {scene.clips[0]->data, scene.clips[1]->data, scene.clips[2]->data};
    const float sync[CLIPS] = {1.0f, 1.5f, 1.5f}, start[CLIPS] = {1, 1, 1};
    for (u32 i = 0; i < MACHINES; ++i)
        for (u32 layer = 0; layer < LAYERS; ++layer) {
            AnimationBlender &b = *scene.blenders[i];
            const u32 id = b.crossfade(CLIPS, clips, start, sync, layer, 0.0f, true, 0, nullptr, 0);
            layers.push_back({b.find_animation(id), 0.0, 1.0f});
        }
    const StateMachineState &s0 = scene.machine->layers[0].states[0];
    const float variables[2] = {0.8f, 0.4f};
    float stack[animation_expression::STACK_SIZE];
    u32 seed = 0;
    for (auto _ : state) {
        for (PlainLayer &l : layers) {
            PlayingAnimation &r = *l.record;
            float w = 0.0f, s = 0.0f;
            for (u32 c = 0; c < CLIPS; ++c) {
                const u32 *program = s0.program.data() + s0.weight_expressions[c];
                const float x = animation_expression::evaluate(program, variables, stack, seed);
                r.weights[c] = x < 0.0f ? 0.0f : x;
                w += r.weights[c];
                s += r.weights[c] * r.sync_lengths[c];
            }
            const float weighted = w > 0.0f ? s / w : s;
            l.speed = animation_expression::evaluate(s0.program.data(), variables, stack, seed);
            if (weighted > 0.0f) l.time += double(DT) * l.speed / weighted;
            r.speed = l.speed;
        }
        benchmark::DoNotOptimize(layers[0].time);
    }
    for (const PlainLayer &l : layers)
        if (!weights_right(l.record->weights) || l.time != layers[0].time || !(l.time > 0.0))
            return state.SkipWithError("a layer's weights or time are wrong");
}

} // namespace

BENCHMARK(update_ours)->Name("update_1000x2/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain_loop)->Name("update_1000x2/plain_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
