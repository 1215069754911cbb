#include "application/world/particle_physics.h"
#include "application/world/world.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field_table.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"

#include <cstring>

namespace tarrowen {

namespace {

const JobSplit PARTICLE_EVENT_SPLIT = {20, 10, 1};

void answer_field(World &w, const ParticleEvent &e, Allocator &scratch) {
    const VectorField *field = w.vector_fields->find(e.field);
    if (!field || e.count == 0) return;
    const u64 bytes = u64(e.count) * sizeof(Vector4);
    const Vector4 *positions = e.positions;
    if (reinterpret_cast<uintptr_t>(positions) & 15) {
        auto *aligned = static_cast<Vector4 *>(scratch.allocate(bytes, 16).pointer);
        memcpy(static_cast<void *>(aligned), positions, bytes);
        positions = aligned;
    }
    Vector4 min, max;
    bounding_box(positions, e.count, min, max);
    auto *results = static_cast<Vector4 *>(scratch.allocate(bytes, 16).pointer);
    field->evaluate(min, max, e.count, positions, results);
    ScopedLock l(w.particle_lock);
    w.particle_world->field_results(e, results, e.count);
}

void particle_event_kernel(JobKernel *job) {
    World &w = *reinterpret_cast<World *>(job->user_data);
    const ParticleEvent *events = static_cast<const ParticleEvent *>(job->streams[0].pointer);
    TempAllocator scratch;
    for (u32 i = 0; i < job->item_count; ++i) {
        const ParticleEvent &e = events[i];
        if (e.tag == PARTICLE_RAY_EVENT) {
            if (!w.physics_world) continue;
            const ParticleRayHit hit = particle_raycast(*w.physics_world, e.origin, e.direction);
            if (!hit.hit) continue;
            ScopedLock l(w.particle_lock);
            w.particle_world->ray_hit(e, hit);
        } else if (e.tag == PARTICLE_QUERY_EVENT) {
            if (w.physics_world && e.query)
                particle_heightfield_fill(*e.query, *w.physics_world, e.parameter);
        } else if (e.tag == PARTICLE_FIELD_EVENT) {
            answer_field(w, e, scratch);
        }
    }
}

} // namespace

void World::process_particle_events() {
    Array<ParticleEvent> &events = particle_world->events;
    if (events.empty()) return;
    JobKernel kernel;
    kernel.name = "World::particle_event_kernel";
    kernel.item_count = events.size();
    kernel.stream_count = 1;
    kernel.streams[0] = {events.data(), sizeof(ParticleEvent), 0, JOB_STREAM_PER_ITEM, 0};
    kernel.user_data = reinterpret_cast<u64>(this);
    kernel.function = particle_event_kernel;
    if (job_manager)
        job_manager->wait(job_manager->run_kernel(kernel, PARTICLE_EVENT_SPLIT));
    else
        kernel.function(&kernel);
    events.clear(); // a frame's events are answered once
}

} // namespace tarrowen
