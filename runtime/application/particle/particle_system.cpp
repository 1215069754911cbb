/*
 * Runs one instance of a particle effect: it owns the clouds and their visualizers, advances them
 * in time steps and hands them to the renderer. An update simulates the clouds in turn while
 * operators append events to a temporary buffer, then works through that buffer, spawning
 * particles here and passing requests for outside data to the world's shared event queue. Answers
 * come back later through setters that check them against the clouds. Events and answers name a
 * cloud by record index, which cloud_of_record maps to an existing cloud or NO_CLOUD.
 */
#include "application/particle/particle_system.h"

#include "application/particle/particle_operator.h"
#include "application/particle/particle_simulate_operators.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/memory/allocator.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/critical_section.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/random.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace {

using particle_effect::NO_CHANNEL;
using particle_effect::read_u32;

// An inverted box: merged with another box by min and max, it leaves the other unchanged, so empty
// clouds do not widen the system's bounds.
const Vector4 EMPTY_MIN = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f};
const Vector4 EMPTY_MAX = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};

Vector3 normalise(Vector3 v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated comparison so that a NaN length gives zero as well as a very short one.
    if (!(length >= 0.0001f)) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

// x normalised, y made perpendicular to it and normalised, z = x cross y; the position is kept.
Matrix4x4 orthonormalised(const Matrix4x4 &m) {
    const Vector3 x = normalise({m.m[0][0], m.m[0][1], m.m[0][2]});
    const Vector3 y0 = {m.m[1][0], m.m[1][1], m.m[1][2]};
    const float d = y0.x * x.x + y0.y * x.y + y0.z * x.z;
    // Subtracting the part along x leaves y perpendicular. Rows (2, 0, 0) and (1, 3, 0) become (1,
    // 0, 0) and (0, 1, 0), and z follows as (0, 0, 1). Scale is lost, and a mirrored z is
    // replaced.
    const Vector3 y = normalise({y0.x - d * x.x, y0.y - d * x.y, y0.z - d * x.z});
    const Vector3 z = {x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    Matrix4x4 out = m;
    const Vector3 axes[3] = {x, y, z};
    for (u32 r = 0; r < 3; ++r) {
        out.m[r][0] = axes[r].x;
        out.m[r][1] = axes[r].y;
        out.m[r][2] = axes[r].z;
    }
    return out;
}

// Falls back to 1, the full capacity, while the renderer is not initialised or when the setting is
// missing or is not a float.
float capacity_multiplier_setting() {
    if (!render_globals::initialized()) return 1.0f;
    const render_settings::Entry *e =
        render_settings::find(render_globals::settings(), IdString32("particles_capacity_multiplier").id());
    return e && e->value.kind == render_settings::FLOAT ? e->value.f : 1.0f;
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Share of the effect's duration that has passed: time 3 of duration 2 is 1.5 and is held at 1.
float normalized(float time, float duration) {
    return clamp01(time / duration);
}

// Min and max over the position channel; every w becomes 1.
void position_bounds(Vector4 *p, u32 count, float margin, Vector4 &lo, Vector4 &hi) {
    float x0 = FLT_MAX, y0 = FLT_MAX, z0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX, z1 = -FLT_MAX;
    for (u32 i = 0; i < count; ++i) {
        Vector4 &v = p[i];
        v.w = 1.0f;
        x0 = v.x < x0 ? v.x : x0;
        y0 = v.y < y0 ? v.y : y0;
        z0 = v.z < z0 ? v.z : z0;
        x1 = v.x > x1 ? v.x : x1;
        y1 = v.y > y1 ? v.y : y1;
        z1 = v.z > z1 ? v.z : z1;
    }
    // The margin widens the box on both sides: x values 1 and 4 with margin 0.5 give 0.5 to 4.5.
    lo = {x0 - margin, y0 - margin, z0 - margin, 1.0f};
    hi = {x1 + margin, y1 + margin, z1 + margin, 1.0f};
}

// Copies the bytes because values in event and answer buffers need not be aligned for T.
template <typename T> T read_at(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// The allocator must be the one handed to the factory in ParticleVisualizerSetup, since the memory
// goes back to it here.
void destroy_all(Allocator &a, Array<ParticleVisualizer *> &list) {
    for (ParticleVisualizer *v : list) {
        v->~ParticleVisualizer();
        a.deallocate(v);
    }
    list.clear();
}

} // namespace

ParticleSystem::ParticleSystem(Allocator &a, const void *effect_data, const Matrix4x4 &initial_pose,
                               u32 system_id, RenderResourceContext *resource_context,
                               const ParticleMaterialTable *material_table, void *render_owner,
                               Array<u8> *events, Array<u32> *event_offsets, os::CriticalSection *event_lock,
                               void *mesh_table, void *world, u64 context,
                               ParticleVisualizerFactory &visualizers)
    : allocator(&a), effect(static_cast<const ParticleEffectHeader *>(effect_data)),
      pose(), velocity{0, 0, 0}, id(system_id), clouds(a), cloud_of_record(a), billboards(a), ribbons(a),
      lights(a), meshes(a), time(0.0f), seed(0), particle_count(0), spawning(1), materials(material_table),
      world_events(events), world_event_offsets(event_offsets), world_event_lock(event_lock), variables(a),
      link_id(0), linked_mesh(nullptr), linked_scene_graph(nullptr), bounds_min(), bounds_max(),
      world_data(world), light_intensity_exponent(1.0f), capacity_multiplier(capacity_multiplier_setting()),
      duration(effect->duration), always_simulate(1), cull_min_age(effect->cull_min_age),
      update_cull_distance(effect->update_cull_distance), render_cull_distance(effect->render_cull_distance),
      context_value(context) {
    pose = orthonormalised(initial_pose);
    // An effect without the random flag starts from seed 0, so its instances begin the same random
    // sequence.
    seed = effect->random_seed ? draw_instance_seed() : 0;

    const u32 n = effect->variable_count;
    variables.resize(n);
    // Each instance gets its own copy of the defaults, which operators then read through
    // variables.data().
    if (n) memcpy(variables.data(), particle_effect::variable_defaults(effect), sizeof(Vector3) * n);

    u64 total_capacity = 0;
    const ParticleCloudRecord *record = particle_effect::first_cloud(effect);
    for (u32 r = 0; r < effect->cloud_count; ++r, record = particle_effect::next_cloud(record)) {
        const u32 capacity = particle_effect::effective_capacity(*record, capacity_multiplier);
        if (!capacity) {
            // A record without capacity still takes a slot, so that cloud_of_record stays indexed
            // by record while clouds holds only the existing ones.
            cloud_of_record.push_back(NO_CLOUD);
            continue;
        }
        total_capacity += capacity;
        // One block holds the cloud header, the channels and then the operators' state area.
        // Zeroing it makes counts, counters and state start at 0.
        const u64 size = particle_effect::cloud_buffer_size(*record);
        ParticleCloud *cloud = static_cast<ParticleCloud *>(a.allocate(size, 16).pointer);
        memset(static_cast<void *>(cloud), 0, size);
        cloud->record = record;
        cloud->record_index = r;
        cloud->data_offset = sizeof(ParticleCloud);
        // The channels are laid out for the record's own capacity, not the reduced one. With 32
        // bytes per particle and capacity 100, the state begins 3200 bytes after the header.
        cloud->state_offset = u32(sizeof(ParticleCloud) + u64(record->particle_size) * record->capacity);
        cloud->bounds_min = {0.0f, 0.0f, 0.0f, 1.0f};
        cloud->bounds_max = {0.0f, 0.0f, 0.0f, 1.0f};
        const u32 cloud_index = clouds.size();
        cloud_of_record.push_back(cloud_index);
        clouds.push_back(cloud);

        const u8 *entry = particle_effect::at(record, record->visualizer_offset);
        for (u32 v = 0; v < record->visualizer_count; ++v) {
            const particle_effect::VisualizerEntry e = particle_effect::visualizer_at(entry);
            // The order is the numbering of the visualizer types: 0 billboards, 1 lights, 2
            // meshes, 3 ribbons. A new type needs its list at the matching place.
            Array<ParticleVisualizer *> *lists[] = {&billboards, &lights, &meshes, &ribbons};
            if (e.type >= particle_effect::VISUALIZER_TYPE_COUNT)
                TW_ERROR("Visualizer type '%u' does not exist", e.type);
            const ParticleVisualizerSetup setup = {&a,           e.record,         cloud,
                                                   cloud_index,  resource_context, materials,
                                                   render_owner, mesh_table,       context_value};
            ParticleVisualizer *visualizer = visualizers.create(e.type, setup);
            // The factory may return null; the entry is then skipped, but the walk still moves on
            // to the next one.
            if (visualizer) {
                visualizer->cloud_index = cloud_index;
                lists[e.type]->push_back(visualizer);
            }
            entry = particle_effect::next_visualizer(e);
        }
    }
    // With no room in any cloud there is nothing to spawn, so spawning is off from the start.
    spawning = total_capacity != 0;
    bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// Visualizers go before the clouds because their setup gave them a pointer to their cloud.
ParticleSystem::~ParticleSystem() {
    destroy_all(*allocator, billboards);
    destroy_all(*allocator, ribbons);
    destroy_all(*allocator, lights);
    destroy_all(*allocator, meshes);
    for (ParticleCloud *cloud : clouds)
        allocator->deallocate(cloud);
}

// The cloud's local pose applies first and the system's pose second. The result is computed on
// each call, so a changed pose takes effect at the next one.
Matrix4x4 ParticleSystem::cloud_pose(const ParticleCloud &cloud) const {
    Matrix4x4 local;
    memcpy(&local, cloud.record->local_pose, sizeof local);
    return math::multiply(local, pose);
}

void ParticleSystem::update(float dt, u32 slot, float min_time) {
    error_context::push("ParticleSystem", context_value);
    {
        // The inner block ends the life of the events and the room table before the error context
        // is popped.
        TempAllocator temp;
        Array<u8> events(temp);
        events.reserve(particle_event::BUFFER_RESERVE);

        time += dt;
        particle_count = 0;
        const float age = min_time > cull_min_age ? min_time : cull_min_age;
        // Becomes 0 only for a still spawning, practically endless effect that is old enough and
        // has a finite cull distance. skip_time passes FLT_MAX as min_time, which keeps it at 1
        // during its steps.
        always_simulate = spawning && duration > 1e9f && time >= age && update_cull_distance <= 1e9f ? 0 : 1;
        // Past the duration no more particles are added, but those alive are still simulated. The
        // test comes after always_simulate, which therefore sees the value from before this step.
        if (time > duration) spawning = 0;
        const float normalized_time = normalized(time, duration);

        // Spawning only adds particles until the events are handled, so no cloud takes more than its
        // capacity this update: requests past that are never written.
        Array<u32> room(temp);
        // Indexed by record like cloud_of_record, since operators name their target by record;
        // entries without a cloud get 0.
        room.resize(cloud_of_record.size());
        for (u32 r = 0; r < room.size(); ++r)
            room[r] = spawning && cloud_of_record[r] != NO_CLOUD
                          ? particle_effect::effective_capacity(*clouds[cloud_of_record[r]]->record,
                                                                capacity_multiplier)
                          : 0;

        bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
        bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (u32 c = 0; c < clouds.size(); ++c) {
            ParticleCloud &cloud = *clouds[c];
            simulate(cloud, dt, slot, normalized_time, events, room);
            particle_count += cloud.count;
            // The first cloud sets the bounds and the following ones widen them.
            if (c == 0) {
                bounds_min = cloud.bounds_min;
                bounds_max = cloud.bounds_max;
                continue;
            }
            bounds_min = {fminf(bounds_min.x, cloud.bounds_min.x), fminf(bounds_min.y, cloud.bounds_min.y),
                          fminf(bounds_min.z, cloud.bounds_min.z), fminf(bounds_min.w, cloud.bounds_min.w)};
            bounds_max = {fmaxf(bounds_max.x, cloud.bounds_max.x), fmaxf(bounds_max.y, cloud.bounds_max.y),
                          fmaxf(bounds_max.z, cloud.bounds_max.z), fmaxf(bounds_max.w, cloud.bounds_max.w)};
        }
        // Handled after the loop, so a particle spawned now enters particle_count, visible_count
        // and the bounds only with the next update.
        handle_events(events);
    }
    error_context::pop();
}

void ParticleSystem::simulate(ParticleCloud &cloud, float dt, u32 slot, float normalized_time,
                              Array<u8> &events, Array<u32> &spawn_room) {
    const ParticleCloudRecord &record = *cloud.record;
    const Matrix4x4 world = cloud_pose(cloud);
    // Operators work on this view and may change its count, which is copied back to the cloud at
    // the end. The record's capacity goes in because it fixes where the channels lie.
    ParticleChannels view = {cloud.data(), cloud.count, record.capacity,
                             particle_effect::channel_layout(&record), cloud.spawn_counter};
    // The larger multiplier wins: with the setting at 0.5, a record minimum of 0.75 gives 0.75 and
    // one of 0.25 gives 0.5.
    const float fraction = record.min_capacity_multiplier > capacity_multiplier
                               ? record.min_capacity_multiplier
                               : capacity_multiplier;
    SimulateOperatorContext context = {cloud.record_index,
                                       0,
                                       particle_effect::at(&record, record.data_offset),
                                       cloud.state(),
                                       &view,
                                       dt,
                                       normalized_time,
                                       time,
                                       &world,
                                       &velocity,
                                       fraction,
                                       &events,
                                       variables.data(),
                                       &seed,
                                       world_data,
                                       spawn_room.data(),
                                       spawn_room.size()};
    particle_operators::run_simulate_list(particle_effect::at(&record, record.simulate_offset),
                                          record.simulate_count, slot, context);

    // Without a position channel or particles there is nothing to measure, and the inverted box
    // keeps the cloud out of the merged bounds.
    if (record.position_channel == NO_CHANNEL || view.count == 0) {
        cloud.bounds_min = EMPTY_MIN;
        cloud.bounds_max = EMPTY_MAX;
    } else {
        position_bounds(view.element<Vector4>(record.position_channel, 0), view.count, record.bounds_margin,
                        cloud.bounds_min, cloud.bounds_max);
    }
    cloud.count = cloud.visible_count = view.count;
}

// The event holds the record index at byte 0, the position at 4, the inherited velocity at 16 and
// the number of particles at 28, 32 bytes in all. Requests for a record without a cloud, or after
// spawning has ended, are dropped.
void ParticleSystem::spawn(const u8 *event) {
    const u32 record_index = read_u32(event);
    if (!spawning || record_index >= cloud_of_record.size() || cloud_of_record[record_index] == NO_CLOUD)
        return;
    ParticleCloud &cloud = *clouds[cloud_of_record[record_index]];
    const ParticleCloudRecord &record = *cloud.record;
    Matrix4x4 frame = cloud_pose(cloud);
    const Vector3 position = read_at<Vector3>(event + 4);
    const Vector3 inherited = read_at<Vector3>(event + 16);
    const u32 requested = read_u32(event + 28);
    // The orientation comes from the cloud's pose, but the event's position replaces the
    // translation.
    frame.m[3][0] = position.x;
    frame.m[3][1] = position.y;
    frame.m[3][2] = position.z;

    const u32 capacity = particle_effect::effective_capacity(record, capacity_multiplier);
    // The comparison keeps the unsigned subtraction from wrapping. With capacity 100, 90 particles
    // and 30 requested, 10 are free and n is 10; the other 20 are dropped.
    const u32 free = cloud.count > capacity ? 0 : capacity - cloud.count;
    const u32 n = requested < free ? requested : free;
    // The count is raised before the view is made, so the spawn operators see the new particles as
    // the last n of the cloud.
    cloud.count += n;
    ParticleChannels view = {cloud.data(), cloud.count, record.capacity,
                             particle_effect::channel_layout(&record), cloud.spawn_counter};
    SpawnOperatorContext context = {
        nullptr,         &view, n, &frame, &inherited, &seed, link_id, linked_mesh, linked_scene_graph,
        variables.data()};
    particle_operators::run_spawn_list(particle_effect::at(&record, record.spawn_offset), record.spawn_count,
                                       context);
    // Keeps the serial numbers running on from one batch to the next.
    cloud.spawn_counter = view.serial;
}

// Appends a header of payload size and type, then head and tail, to the world's queue. The size
// leaves out the 8 header bytes: a 40-byte ray cast payload takes 48 bytes. The data is copied, so
// callers may pass stack buffers.
void ParticleSystem::request(u32 type, const void *head, u32 head_size, const void *tail, u32 tail_size) {
    const u32 header[2] = {head_size + tail_size, type};
    // The offset and the bytes are added under one lock; otherwise another writer could grow the
    // buffer in between and the offset would point at the wrong event.
    os::enter_critical_section(*world_event_lock);
    Array<u8> &out = *world_events;
    const u32 start = out.size();
    world_event_offsets->push_back(start);
    out.resize(start + 8 + head_size + tail_size);
    // data() is fetched after the resize, which may have moved the buffer.
    memcpy(out.data() + start, header, 8);
    memcpy(out.data() + start + 8, head, head_size);
    if (tail_size) memcpy(out.data() + start + 8 + head_size, tail, tail_size);
    os::leave_critical_section(*world_event_lock);
}

void ParticleSystem::handle_events(const Array<u8> &events) {
    const u8 *p = events.data();
    const u8 *end = p + events.size();
    // The operators write whole events; a kind outside the set, or an event cut short, means the
    // stream is not what they wrote.
    auto need = [&](const u8 *at, u64 bytes) {
        // Compares with the bytes left instead of advancing the pointer, so a huge size cannot
        // push it past the end.
        if (u64(end - at) < bytes) TW_ERROR("Bad event");
    };
    while (p < end) {
        need(p, 4);
        const u32 kind = read_u32(p);
        p += 4;
        switch (kind) {
        case particle_event::NONE:
            break;
        case particle_event::SPAWN:
            need(p, 32);
            spawn(p);
            p += 32;
            break;
        case particle_event::HEIGHTFIELD_FILL: {
            // The grid goes by value with the system's id: the world answers into its own buffer.
            need(p, sizeof(particle_operators::HeightfieldRequest));
            request(particle_event::REQUEST_HEIGHTFIELD_FILL, &id, 4, p,
                    sizeof(particle_operators::HeightfieldRequest));
            p += sizeof(particle_operators::HeightfieldRequest);
            break;
        }
        case particle_event::POINT_PAIRS: {
            need(p, 4);
            // The first check covers the count and the second the whole event. Two pairs make 4 +
            // 2 * 24 = 52 bytes, and the 64-bit product does not wrap for any count.
            const u64 bytes = 4 + u64(read_u32(p)) * 24;
            need(p, bytes);
            request(particle_event::REQUEST_POINT_PAIRS, p, u32(bytes), nullptr, 0);
            p += bytes;
            break;
        }
        case particle_event::RAY_CAST: {
            need(p, 32);
            // The payload is the system id, the event's first 8 bytes, a zero word and the
            // remaining 24 bytes, which thus start at byte 16.
            u8 payload[40];
            const u32 zero = 0;
            memcpy(payload, &id, 4);
            memcpy(payload + 4, p, 8);
            memcpy(payload + 12, &zero, 4);
            memcpy(payload + 16, p + 8, 24);
            request(particle_event::REQUEST_RAY_CAST, payload, 40, nullptr, 0);
            p += 32;
            break;
        }
        case particle_event::VECTOR_FIELD: {
            need(p, 40);
            // The word at byte 36 counts the 16-byte entries behind the 40-byte head: 3 entries
            // make 88 bytes. The id goes in front of the head, and the entries follow as the tail.
            const u64 bytes = 40 + u64(read_u32(p + 36)) * 16;
            need(p, bytes);
            u8 head[44];
            memcpy(head, &id, 4);
            memcpy(head + 4, p, 40);
            request(particle_event::REQUEST_VECTOR_FIELD, head, 44, p + 40, u32(bytes - 40));
            p += bytes;
            break;
        }
        default:
            TW_ERROR("Bad event");
        }
    }
}

void ParticleSystem::skip_time(float t) {
    // Turns away NaN as well as negative times.
    if (!(t >= 0.0f)) return;
    float step = 1.0f / 30.0f;
    if (t > 10.0f) {
        // At most the last 10 seconds are simulated; anything before that is only added to the
        // clock.
        time += t - 10.0f;
        t = 10.0f;
    }
    // Truncation drops the last partial step, so a t below a thirtieth of a second runs no update
    // at all.
    i32 n = i32(t * 29.999998f);
    if (n > 50) {
        n = 50;
        // Long skips take 50 larger steps, each a fiftieth of t: 2 seconds run in steps of 0.04
        // and 10 seconds in steps of 0.2.
        step = t * 0.02f;
    }
    for (i32 i = 0; i < n; ++i)
        update(step, 0, FLT_MAX);
}

// Scale and skew are removed as in the constructor. Stored particle channels are left as they are.
void ParticleSystem::set_pose(const Matrix4x4 &m) {
    pose = orthonormalised(m);
}

void ParticleSystem::set_ray_cast_answer(u32 record_index, u32 particle_index, const void *answer) {
    // A time of 0 means that no time has passed yet, so an answer cannot belong to this run of the
    // system.
    if (time == 0.0f || record_index >= cloud_of_record.size() || cloud_of_record[record_index] == NO_CLOUD)
        return;
    ParticleCloud &cloud = *clouds[cloud_of_record[record_index]];
    const ParticleCloudRecord &record = *cloud.record;
    // The answer comes a frame or more after the request: keep it inside the buffer whatever it says.
    if (particle_index >= record.capacity) return;
    const u8 *a = static_cast<const u8 *>(answer);
    ParticleChannels view = {cloud.data(), cloud.count, record.capacity,
                             particle_effect::channel_layout(&record), cloud.spawn_counter};
    if (record.plane_normal_channel != NO_CHANNEL) {
        // The answer holds the normal from byte 4 and the plane offset at byte 16. Either part is
        // written only if the record has a channel for it.
        const Vector3 n = read_at<Vector3>(a + 4);
        *view.element<Vector4>(record.plane_normal_channel, particle_index) = {n.x, n.y, n.z, 0.0f};
    }
    if (record.plane_offset_channel != NO_CHANNEL)
        *view.element<float>(record.plane_offset_channel, particle_index) = read_at<float>(a + 16);
}

void ParticleSystem::set_heightfield_answer(u32 record_index, u32 state_offset, u32 resolution,
                                            const float *heights) {
    if (record_index >= cloud_of_record.size() || cloud_of_record[record_index] == NO_CLOUD) return;
    ParticleCloud &cloud = *clouds[cloud_of_record[record_index]];
    // The answer may come for a grid that is not (or no longer) there: it is copied only when the
    // state holds a set-up grid of the same resolution at that offset.
    // Any grid that fits a state area has fewer than 2^16 samples a side.
    if (resolution < 2 || resolution > 0xFFFFu) return;
    // Computed in 64 bits: a resolution of 64 needs 16384 bytes, while 65535 would overflow 32
    // bits.
    const u64 bytes = 4 * u64(resolution) * resolution;
    if (u64(state_offset) + particle_operators::HEIGHTFIELD_STATE_HEADER + bytes > cloud.record->state_size)
        return;
    u8 *state = cloud.state() + state_offset;
    u8 *field = state + 8;
    // A set-up grid starts with a pointer to its own field, 8 bytes further on, so a match shows
    // that the state there was initialised. The size test above must come first, as these reads
    // rely on it.
    if (read_at<u64>(state) != reinterpret_cast<uintptr_t>(field) || read_at<u32>(field + 12) != resolution)
        return;
    memcpy(field + 24, heights, bytes);
}

void ParticleSystem::gather_lights(void *out, float intensity) {
    // The exponent starts at 1, which passes the intensity on unchanged.
    for (ParticleVisualizer *v : lights)
        v->gather_lights(out, powf(intensity, light_intensity_exponent), normalized(time, duration));
}

void ParticleSystem::refresh_shaders(void *shader_manager) {
    for (ParticleVisualizer *v : billboards)
        v->refresh_shaders(shader_manager);
    for (ParticleVisualizer *v : ribbons)
        v->refresh_shaders(shader_manager);
}

void ParticleSystem::release_render_resources(RenderResourceContext &resource_context) {
    for (ParticleVisualizer *v : billboards)
        v->release_render_resources(resource_context);
    for (ParticleVisualizer *v : ribbons)
        v->release_render_resources(resource_context);
}

void ParticleSystem::render(void *render_context, const ParticleCameraView &camera, const void *pass_values,
                            bool shadow_pass, void *scratch) {
    error_context::push("ParticleSystem", context_value);
    {
        const Vector4 &plane = camera.near_plane;
        // Bounds that are still inverted add up to 0, which puts the centre at the origin.
        const float cx = (bounds_min.x + bounds_max.x) * 0.5f, cy = (bounds_min.y + bounds_max.y) * 0.5f,
                    cz = (bounds_min.z + bounds_max.z) * 0.5f;
        float sort = clamp01((cx * plane.x + cy * plane.y + cz * plane.z - plane.w) / camera.far_distance);
        // Raises the start by one step per billboard and ribbon visualizer, since the value falls
        // by a step after each draw. For a depth of 0.5 and three visualizers the draws get 0.5
        // plus 3, 2 and 1 steps of 1/65536.
        sort = clamp01(sort + float(billboards.size() + ribbons.size()) / 65536.0f);

        TempAllocator temp;
        Array<Matrix4x4> poses(temp);
        // Sized and filled before drawing, because ribbons receive pointers into the array.
        poses.resize(clouds.size());
        for (u32 c = 0; c < clouds.size(); ++c)
            poses[c] = cloud_pose(*clouds[c]);

        ParticleDrawArgs args = {
            render_context, &camera, pass_values, scratch, 0.0f, normalized(time, duration), nullptr};
        // In a shadow pass, visualizers of clouds not marked as shadow casters are left out, and
        // they use up no sort step either.
        auto drawn = [&](const ParticleVisualizer &v) {
            return !shadow_pass || clouds[v.cloud_index]->record->shadow_caster;
        };
        for (Array<ParticleVisualizer *> *list : {&billboards, &ribbons}) {
            for (ParticleVisualizer *v : *list) {
                if (!drawn(*v)) continue;
                args.sort_value = sort;
                // Only ribbons get their cloud's pose; billboards are drawn with null.
                args.cloud_pose = list == &ribbons ? &poses[v->cloud_index] : nullptr;
                v->draw(args);
                sort = clamp01(sort - 1.0f / 65536.0f);
            }
        }
        // args is shared by the draws, so the values left by the last ribbon must be cleared
        // before the meshes.
        args.sort_value = 0.0f;
        args.cloud_pose = nullptr;
        for (ParticleVisualizer *v : meshes)
            if (drawn(*v)) v->draw(args);
    }
    error_context::pop();
}

} // namespace tarrowen
