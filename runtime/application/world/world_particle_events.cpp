#include "application/particle/particle_system.h"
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
// Larger grids than any cloud's state holds are not filled.
const u32 MAX_HEIGHTFIELD_RESOLUTION = 512;

struct RequestBatch {
    World *world;
    const u8 *requests;
    u32 size;
};

u32 word(const u8 *p, u32 offset) {
    u32 v;
    memcpy(&v, p + offset, 4);
    return v;
}
float real(const u8 *p, u32 offset) {
    float v;
    memcpy(&v, p + offset, 4);
    return v;
}
Vector3 vector3(const u8 *p, u32 offset) {
    return {real(p, offset), real(p, offset + 4), real(p, offset + 8)};
}

// {id, cloud, particle, 0, position, velocity}
void answer_ray(World &w, const ParticleRequestHeader &h, const u8 *payload) {
    if (!w.physics_world || h.payload_size < 40) return;
    const ParticleRayHit hit = raycast_plane(*w.physics_world, vector3(payload, 16), vector3(payload, 28));
    if (!hit.hit) return;
    ScopedLock l(w.particle_lock);
    w.particle_world->answer_ray_cast(h, hit);
}

// {id, cloud, destination, field, min, max, n}, then n points of 16 bytes.
void answer_field(World &w, const ParticleRequestHeader &h, const u8 *payload, Allocator &scratch) {
    if (h.payload_size < 44) return;
    const u32 n = word(payload, 40);
    if (n == 0 || n > (h.payload_size - 44) / 16) return;
    const VectorField *field = w.vector_fields->find(word(payload, 12));
    if (!field) return;
    const u64 bytes = u64(n) * sizeof(Vector4);
    auto *positions = static_cast<Vector4 *>(scratch.allocate(bytes, 16).pointer);
    memcpy(static_cast<void *>(positions), payload + 44, bytes);
    Vector4 min, max;
    bounding_box(positions, n, min, max);
    auto *results = static_cast<Vector4 *>(scratch.allocate(bytes, 16).pointer);
    field->evaluate(min, max, n, positions, results);
    ScopedLock l(w.particle_lock);
    w.particle_world->answer_vector_field(h, results);
}

// {id, cloud, state offset, origin x, origin y, cell, R, z}
void answer_heightfield(World &w, const ParticleRequestHeader &h, const u8 *payload, Allocator &scratch) {
    if (!w.physics_world || h.payload_size < 32) return;
    const u32 r = word(payload, 24);
    if (r < 2 || r > MAX_HEIGHTFIELD_RESOLUTION) return;
    ParticleHeightfield field = {{real(payload, 12), real(payload, 16)}, real(payload, 20), r, nullptr};
    field.heights = static_cast<float *>(scratch.allocate(4 * u64(r) * r, 4).pointer);
    fill_height_grid(field, *w.physics_world, real(payload, 28));
    ScopedLock l(w.particle_lock);
    w.particle_world->answer_heightfield(h, field.heights);
}

void particle_event_kernel(JobKernel *job) {
    const RequestBatch &batch = *reinterpret_cast<const RequestBatch *>(job->user_data);
    const u32 *offsets = static_cast<const u32 *>(job->streams[0].pointer);
    TempAllocator scratch;
    for (u32 i = 0; i < job->item_count; ++i) {
        const u32 at = offsets[i];
        if (at > batch.size || batch.size - at < 8) continue;
        ParticleRequestHeader h;
        memcpy(&h, batch.requests + at, 8);
        if (h.payload_size > batch.size - at - 8) continue;
        // The answers copy the request's payload from right behind its header.
        const ParticleRequestHeader &header =
            *reinterpret_cast<const ParticleRequestHeader *>(batch.requests + at);
        const u8 *payload = batch.requests + at + 8;
        if (h.type == particle_event::REQUEST_RAY_CAST)
            answer_ray(*batch.world, header, payload);
        else if (h.type == particle_event::REQUEST_VECTOR_FIELD)
            answer_field(*batch.world, header, payload, scratch);
        else if (h.type == particle_event::REQUEST_HEIGHTFIELD_FILL)
            answer_heightfield(*batch.world, header, payload, scratch);
    }
}

} // namespace

void World::process_particle_events() {
    particle_world->update(particle_requests, particle_request_offsets);
    if (particle_request_offsets.empty()) return;
    RequestBatch batch = {this, particle_requests.data(), particle_requests.size()};
    JobKernel kernel;
    kernel.name = "World::particle_event_kernel";
    kernel.item_count = particle_request_offsets.size();
    kernel.stream_count = 1;
    kernel.streams[0] = {particle_request_offsets.data(), sizeof(u32), 0, JOB_STREAM_PER_ITEM, 0};
    kernel.user_data = reinterpret_cast<u64>(&batch);
    kernel.function = particle_event_kernel;
    if (job_manager)
        job_manager->wait(job_manager->run_kernel(kernel, PARTICLE_EVENT_SPLIT));
    else
        kernel.function(&kernel);
}

} // namespace tarrowen
