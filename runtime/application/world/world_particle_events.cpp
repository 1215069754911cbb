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

// One request's answer. The job makes them side by side; the main thread hands them to the
// particle world in the requests' order, so that answers naming one effect, or one cached plane,
// land in the same order on every run (the last one stands) whichever thread finished first.
struct RequestAnswer {
    u32 type; // the request's type when it has an answer, else 0
    ParticleRayHit hit;
    u64 values; // a field's samples or a grid's heights: their byte offset in the batch's values
};

struct RequestBatch {
    World *world;
    const u8 *requests;
    u32 size;
    RequestAnswer *answers;
    u8 *values;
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

// The request at byte `at` of the copied requests, or null when its header or payload runs past
// their end.
const ParticleRequestHeader *request_at(const u8 *requests, u32 size, u32 at) {
    if (at > size || size - at < 8) return nullptr;
    ParticleRequestHeader h;
    memcpy(&h, requests + at, 8);
    if (h.payload_size > size - at - 8) return nullptr;
    // The answers copy the request's payload from right behind its header.
    return reinterpret_cast<const ParticleRequestHeader *>(requests + at);
}

// The bytes of values the request's answer holds: n samples of a field, or a grid's heights;
// 0 for a ray or a request that is not answered.
u64 answer_values_size(const ParticleRequestHeader &h) {
    const u8 *payload = reinterpret_cast<const u8 *>(&h + 1);
    if (h.type == particle_event::REQUEST_VECTOR_FIELD && h.payload_size >= 44) {
        const u32 n = word(payload, 40);
        return n <= (h.payload_size - 44) / 16 ? u64(n) * sizeof(Vector4) : 0;
    }
    if (h.type == particle_event::REQUEST_HEIGHTFIELD_FILL && h.payload_size >= 32) {
        const u32 r = word(payload, 24);
        return r >= 2 && r <= MAX_HEIGHTFIELD_RESOLUTION ? 4 * u64(r) * r : 0;
    }
    return 0;
}

// {id, cloud, particle, 0, position, velocity}
void answer_ray(World &w, const ParticleRequestHeader &h, const u8 *payload, RequestAnswer &answer) {
    if (!w.physics_world || h.payload_size < 40) return;
    answer.hit = raycast_plane(*w.physics_world, vector3(payload, 16), vector3(payload, 28));
    if (answer.hit.hit) answer.type = h.type;
}

// {id, cloud, destination, field, min, max, n}, then n points of 16 bytes.
void answer_field(World &w, const ParticleRequestHeader &h, const u8 *payload, RequestAnswer &answer,
                  u8 *values) {
    const u64 bytes = answer_values_size(h);
    if (bytes == 0) return;
    const VectorField *field = w.vector_fields->find(word(payload, 12));
    if (!field) return;
    const u32 n = word(payload, 40);
    // The points copied out of the request, which need not be aligned for the field.
    auto *positions = reinterpret_cast<Vector4 *>(values + answer.values);
    memcpy(static_cast<void *>(positions), payload + 44, bytes);
    Vector4 min, max;
    bounding_box(positions, n, min, max);
    TempAllocator scratch;
    auto *results = static_cast<Vector4 *>(scratch.allocate(bytes, 16).pointer);
    field->evaluate(min, max, n, positions, results);
    memcpy(static_cast<void *>(positions), results, bytes);
    answer.type = h.type;
}

// {id, cloud, state offset, origin x, origin y, cell, R, z}
void answer_heightfield(World &w, const ParticleRequestHeader &h, const u8 *payload, RequestAnswer &answer,
                        u8 *values) {
    if (!w.physics_world || answer_values_size(h) == 0) return;
    const u32 r = word(payload, 24);
    ParticleHeightfield field = {{real(payload, 12), real(payload, 16)}, real(payload, 20), r, nullptr};
    field.heights = reinterpret_cast<float *>(values + answer.values);
    fill_height_grid(field, *w.physics_world, real(payload, 28));
    answer.type = h.type;
}

void particle_event_kernel(JobKernel *job) {
    const RequestBatch &batch = *reinterpret_cast<const RequestBatch *>(job->user_data);
    const u32 *offsets = static_cast<const u32 *>(job->streams[0].pointer);
    RequestAnswer *answers = static_cast<RequestAnswer *>(job->streams[1].pointer);
    for (u32 i = 0; i < job->item_count; ++i) {
        const ParticleRequestHeader *header = request_at(batch.requests, batch.size, offsets[i]);
        if (!header) continue;
        const u8 *payload = reinterpret_cast<const u8 *>(header + 1);
        if (header->type == particle_event::REQUEST_RAY_CAST)
            answer_ray(*batch.world, *header, payload, answers[i]);
        else if (header->type == particle_event::REQUEST_VECTOR_FIELD)
            answer_field(*batch.world, *header, payload, answers[i], batch.values);
        else if (header->type == particle_event::REQUEST_HEIGHTFIELD_FILL)
            answer_heightfield(*batch.world, *header, payload, answers[i], batch.values);
    }
}

} // namespace

void World::process_particle_events() {
    particle_world->update(particle_requests, particle_request_offsets,
                           particle_updates == 0 ? 0 : particle_updates - 1);
    if (particle_request_offsets.empty()) return;
    const u32 count = particle_request_offsets.size();
    Array<RequestAnswer> answers(allocator);
    answers.resize(count);
    u64 values_size = 0;
    for (u32 i = 0; i < count; ++i) {
        answers[i] = {0, {0, {0, 0, 0}, 0.0f}, values_size};
        if (const ParticleRequestHeader *h =
                request_at(particle_requests.data(), particle_requests.size(), particle_request_offsets[i]))
            values_size += (answer_values_size(*h) + 15) & ~u64(15);
    }
    Array<Vector4> values(allocator);
    values.resize(u32(values_size / sizeof(Vector4)));
    RequestBatch batch = {this, particle_requests.data(), particle_requests.size(), answers.data(),
                          reinterpret_cast<u8 *>(values.data())};
    JobKernel kernel;
    kernel.name = "World::particle_event_kernel";
    kernel.item_count = count;
    kernel.stream_count = 2;
    kernel.streams[0] = {particle_request_offsets.data(), sizeof(u32), 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[1] = {answers.data(), sizeof(RequestAnswer), 0, JOB_STREAM_PER_ITEM, 0};
    kernel.user_data = reinterpret_cast<u64>(&batch);
    kernel.function = particle_event_kernel;
    if (job_manager)
        job_manager->wait(job_manager->run_kernel(kernel, PARTICLE_EVENT_SPLIT));
    else
        kernel.function(&kernel);

    ScopedLock l(particle_lock);
    for (u32 i = 0; i < count; ++i) {
        const RequestAnswer &a = answers[i];
        if (a.type == 0) continue;
        const auto &h = *reinterpret_cast<const ParticleRequestHeader *>(particle_requests.data() +
                                                                         particle_request_offsets[i]);
        const u8 *values_at = batch.values + a.values;
        if (a.type == particle_event::REQUEST_RAY_CAST)
            particle_world->answer_ray_cast(h, a.hit);
        else if (a.type == particle_event::REQUEST_VECTOR_FIELD)
            particle_world->answer_vector_field(h, reinterpret_cast<const Vector4 *>(values_at));
        else
            particle_world->answer_heightfield(h, reinterpret_cast<const float *>(values_at));
    }
}

} // namespace tarrowen
