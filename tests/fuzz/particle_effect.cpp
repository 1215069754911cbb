// Reads arbitrary bytes as a "particles" resource. Whatever passes the load check must walk every
// spawn list as the driver does, spawn, simulate and output a full cloud with its operators, and
// build, update, light and destroy a system with the engine's visualizers without reading outside
// the bytes; the rest must be refused.
#include "engine/physics/navigation_mesh.h"
#include "application/particle/particle_effect_resource.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "application/world/particle_physics.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/critical_section.h"
#include "support/bounded_allocator.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

void walk_lists(const u8 *effect) {
    const ParticleCloudRecord *record = particle_effect::first_cloud(effect);
    for (u32 r = 0; r < particle_effect::header(effect).cloud_count;
         ++r, record = particle_effect::next_cloud(record)) {
        ParticleChannels view = {nullptr, 0, record->capacity, particle_effect::channel_layout(record), 0};
        SpawnOperatorContext spawn = {};
        spawn.channels = &view;
        particle_operators::run_spawn_list(particle_effect::at(record, record->spawn_offset),
                                           record->spawn_count, spawn);
    }
}

// Runs every output list of a cloud over its particles into exactly sized records, with a ribbon
// block that orders the particles as they lie.
void run_outputs(const ParticleCloudRecord *record, const ParticleChannels &view, const Matrix4x4 &camera) {
    std::vector<u8> extra(12 + 4 * u64(record->capacity));
    for (u32 i = 0; i < record->capacity; ++i)
        memcpy(extra.data() + 12 + 4 * u64(i), &i, 4);
    const u8 *entry = particle_effect::at(record, record->visualizer_offset);
    for (u32 v = 0; v < record->visualizer_count; ++v) {
        const particle_effect::VisualizerEntry e = particle_effect::visualizer_at(entry);
        entry = particle_effect::next_visualizer(e);
        const particle_effect::VisualizerFields &f = particle_effect::visualizer_fields(e.type);
        const u32 stride = particle_effect::read_u32(e.record + f.output_count - 4);
        if (u64(stride) * record->capacity > (1u << 20)) continue;
        std::vector<u8> out(u64(stride) * record->capacity);
        ParticleChannels copy = view;
        OutputOperatorContext c = {nullptr, &copy, out.data(), stride, 0.5f, &camera, extra.data(), 0};
        particle_operators::run_output_list(e.record + particle_effect::read_u32(e.record + f.output_offset),
                                            particle_effect::read_u32(e.record + f.output_count), c);
    }
}

// Fills each small cloud with one batch through its spawn list, with and without a linked scene
// graph of two nodes, then runs its simulate list in both variants: every record is used on a
// full cloud.
void run_operators(const u8 *effect) {
    const ParticleEffectHeader &h = particle_effect::header(effect);
    // Exactly sized buffers, so that the sanitizer sees any step past them.
    std::vector<Vector3> variables(h.variable_count);
    if (h.variable_count)
        memcpy(variables.data(), particle_effect::variable_defaults(effect), 12 * u64(h.variable_count));
    const Matrix4x4 frame = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
    u8 graph[4 + 2 * 64] = {2};
    memcpy(graph + 4, &frame, 64);
    memcpy(graph + 68, &frame, 64);
    const Vector3 inherited = {0.5f, -1, 2};
    const ParticleCloudRecord *record = particle_effect::first_cloud(effect);
    for (u32 r = 0; r < h.cloud_count; ++r, record = particle_effect::next_cloud(record)) {
        if (record->capacity == 0 || record->particle_size == 0 ||
            particle_effect::cloud_buffer_size(*record) > (1u << 16))
            continue;
        std::vector<u8> channels(u64(record->particle_size) * record->capacity);
        std::vector<u8> state(record->state_size);
        ParticleChannels view = {channels.data(), 0, record->capacity,
                                 particle_effect::channel_layout(record), 0};
        u32 random = 1;
        for (u32 linked = 0; linked < 2; ++linked) {
            const u32 batch = linked ? record->capacity - view.count : record->capacity / 2;
            view.count += batch;
            SpawnOperatorContext spawn = {nullptr,         &view,      batch,
                                          &frame,          &inherited, &random,
                                          linked,          nullptr,    linked ? graph : nullptr,
                                          variables.data()};
            particle_operators::run_spawn_list(particle_effect::at(record, record->spawn_offset),
                                               record->spawn_count, spawn);
        }
        Array<u8> events(memory_globals::default_allocator());
        std::vector<u32> room(h.cloud_count, record->capacity); // as the system bounds its requests
        ParticleRaycastCache cache(memory_globals::default_allocator());
        cache.insert({1, 2, 3}, {0, 0, -1}, ParticleRayHit{1, {0, 0, 1}, 3.0f});
        for (u32 variant = 0; variant < 2; ++variant) {
            SimulateOperatorContext simulate = {r,
                                                0,
                                                particle_effect::at(record, record->data_offset),
                                                state.data(),
                                                &view,
                                                0.25f,
                                                0.5f,
                                                1.5f,
                                                &frame,
                                                &inherited,
                                                1.0f,
                                                &events,
                                                variables.data(),
                                                &random,
                                                &cache,
                                                room.data(),
                                                u32(room.size())};
            particle_operators::run_simulate_list(particle_effect::at(record, record->simulate_offset),
                                                  record->simulate_count, variant, simulate);
        }
        run_outputs(record, view, frame);
    }
}

// Builds a system only when its buffers stay small: the check allows clouds up to 4 GiB.
bool small_enough(const u8 *effect) {
    u64 total = 0;
    const ParticleCloudRecord *record = particle_effect::first_cloud(effect);
    for (u32 r = 0; r < particle_effect::header(effect).cloud_count;
         ++r, record = particle_effect::next_cloud(record))
        total += particle_effect::cloud_buffer_size(*record);
    return total <= (1u << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static bool initialised = (memory_globals::init(), true);
    (void)initialised;
    if (size > (1u << 20)) return 0;
    void *block = nullptr;
    if (posix_memalign(&block, 16, size ? size : 1) != 0) abort();
    memcpy(block, data, size);
    u32 bad_type = 0;
    if (!particle_effect_resource::validate(block, size, &bad_type)) {
        const u8 *effect = static_cast<const u8 *>(block);
        walk_lists(effect);
        run_operators(effect);
        if (small_enough(effect)) {
            test::BoundedAllocator a(u64(8) << 20);
            Array<u8> events(a);
            Array<u32> offsets(a);
            os::CriticalSection lock;
            os::initialize_critical_section(lock, 4000);
            const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
            {
                ParticleSystem system(a, effect, pose, 1, nullptr, nullptr, nullptr, &events, &offsets, &lock,
                                      nullptr, nullptr, 0, particle_visualizer_factory());
                system.update(0.1f, 0, 0.0f);
                system.update(0.1f, 1, 0.0f);
                // The light visualizers read their channels out of the light data.
                Array<RenderLight *> lights(a);
                system.gather_lights(&lights, 1.0f);
                const u32 answer[5] = {};
                system.set_ray_cast_answer(0, 0, answer);
                // A grid of 2 x 2 wherever a heightfield operator may have put one.
                const float heights[4] = {1, 2, 3, 4};
                for (u32 offset = 0; offset < 64; ++offset)
                    system.set_heightfield_answer(0, offset, 2, heights);
            }
            os::delete_critical_section(lock);
        }
    }
    free(block);
    return 0;
}
