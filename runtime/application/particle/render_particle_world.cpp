/*
 * Runs the render-side half of the particle world: it owns the live particle systems and changes
 * them as records come in from the main thread. apply_record acts at once on creation, reload,
 * materials, meshes and the light intensity, but parks most other requests in maps keyed by
 * particle id. apply_pending then works through those maps in one pass over the active systems and
 * empties them. A system leaves in two steps, first into retiring and then destroyed by the next
 * apply_pending. News for the main thread, such as finished ids and effects to re-create, goes
 * back through the exchange under its locks.
 */
#include "application/particle/render_particle_world.h"

#include "application/particle/particle_system.h"
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_records.h"
#include "application/rendering/render_interface.h"
#include "application/world/particle_physics.h"
#include "engine/renderer/render_world_services.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene/render_scene_graph.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarrowen {

namespace {

// Payload fields may sit off their natural alignment, such as the matrix at byte 12 of a MOVE, so
// they are copied out.
template <typename T> T read_at(const u8 *p, u32 offset) {
    T v;
    memcpy(&v, p + offset, sizeof v);
    return v;
}

template <typename M, typename K> bool holds(const M &map, K id) {
    return map.find(id) != HASH_MAP_END;
}

// Empties a map of plain values, keeping nothing.
template <typename M> void empty(M &map) {
    if (map.count == 0) return;
    // The allocator has to be fetched before the destructor runs, as it is reached through the
    // map. The rebuilt map then uses the same one.
    Allocator &a = map.entries.allocator();
    map.~M();
    new (&map) M(a);
}

} // namespace

RenderParticleWorld::RenderParticleWorld(Allocator &render_allocator, ParticleWorldExchange *exchange,
                                         JobManager *jobs)
    : RenderObject(render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD]),
      allocator("render_particle_imp_world", render_allocator), active(allocator), by_id(allocator),
      instance_set(allocator), shadow_set(allocator), light_set(allocator), lights(allocator),
      retiring(allocator), destroy_ids(allocator), stop_ids(allocator), pending_poses(allocator),
      recreating(allocator), light_intensity(1.0f), exponents(allocator), skip_times(allocator),
      life_times(allocator), job_manager(jobs), links(allocator), gone_scene_graphs(allocator),
      variable_writes(allocator), variable_heads(allocator), field_answers(allocator),
      field_values(allocator), ray_answers(allocator), height_answers(allocator), height_values(allocator),
      render_world(nullptr), exchange(exchange), materials(allocator), ray_cast_cache(nullptr),
      mesh_table(allocator), update_pending(0), visualizers(&particle_visualizer_factory()) {
    kernel.name = "particle_world_job";
    // One cache serves all systems: create_instance passes each the same pointer, so the
    // destructor deletes it after them.
    ray_cast_cache = create_plane_cache(allocator);
}

// Systems go first, because destroy_instance still looks in materials and reports to the exchange.
// The loop over materials then frees the tables of ids that have no system.
RenderParticleWorld::~RenderParticleWorld() {
    for (ParticleSystem *s : active)
        destroy_instance(s);
    for (ParticleSystem *s : retiring)
        destroy_instance(s);
    active.clear();
    retiring.clear();
    for (auto &e : materials)
        make_delete(allocator, e.value);
    for (ParticleMeshTableEntry *m : mesh_table)
        make_delete(allocator, m);
    while (!links.empty())
        remove_link(links.size() - 1);
    destroy_particle_world_exchange(exchange);
    make_delete(allocator, ray_cast_cache);
}

bool RenderParticleWorld::is_value_kind(u32 kind) {
    return particle_record::stream_of(kind) == particle_record::VALUE;
}

void RenderParticleWorld::release_render_resources(RenderResourceContext *context) {
    if (!context) return;
    // Retiring systems are not visited here; retire has already released theirs if it was given a
    // context.
    for (ParticleSystem *s : active)
        s->release_render_resources(*context);
}

// Gives the address inside a LINK payload where the node index (byte 32), the scene graph id (36)
// and the graph pointer (40) lie together. Other kinds give null.
void *RenderParticleWorld::record_reference(u32 kind, void *payload) {
    return kind == particle_record::LINK ? static_cast<u8 *>(payload) + particle_record::LINK_NODE : nullptr;
}

// A later pose for the same id replaces an earlier one, so one MOVE per id reaches the system.
void RenderParticleWorld::set_pending_pose(u32 id, const Matrix4x4 &pose) {
    pending_poses[id] = pose;
}

void RenderParticleWorld::scene_graph_destroyed(const RenderSceneGraph *graph) {
    // The address is used as a key and isn't read through. follow_links acts on the mark, and must
    // see it before it next reads that graph's nodes.
    gone_scene_graphs[reinterpret_cast<u64>(graph)] = 1;
}

void RenderParticleWorld::refresh_shaders(ShaderManager *shaders) {
    for (ParticleSystem *s : active)
        s->refresh_shaders(shaders);
    for (ParticleSystem *s : retiring)
        s->refresh_shaders(shaders);
}

void RenderParticleWorld::apply_record(u32 kind, const void *payload_data, u32 size,
                                       RenderResourceContext *context, RenderWorldServices *objects) {
    namespace r = particle_record;
    const u8 *p = static_cast<const u8 *>(payload_data);
    auto at_least = [&](u32 n) { return size >= n; };
    // The update jobs may hand this object's value records out side by side.
    const bool value = is_value_kind(kind);
    // Creation and destruction records are applied without this lock, so they must not arrive side
    // by side with one another.
    if (value) record_lock.lock();
    // CREATE, RELOAD, MESH and LIGHT_INTENSITY keep something else at byte 8; their cases don't
    // use id.
    const u32 id = at_least(12) ? read_at<u32>(p, 8) : 0;
    switch (kind) {
    case r::CREATE:
        if (at_least(r::CREATE_SIZE)) create_instance(p, context);
        break;
    case r::RELOAD:
        if (at_least(32)) reload(p, context);
        break;
    case r::DESTROY:
        // Just a mark: apply_pending retires the system. reload reads the mark too, so a system
        // due to be destroyed isn't asked for again.
        if (at_least(12)) destroy_ids[id] = 1;
        break;
    case r::STOP:
        if (at_least(12)) stop_ids[id] = 1;
        break;
    case r::MOVE:
        if (at_least(76)) set_pending_pose(id, read_at<Matrix4x4>(p, 12));
        break;
    case r::LINK: {
        if (!at_least(r::LINK_SIZE)) break;
        ParticleLink link = {};
        link.id = id;
        link.unit = read_at<u64>(p, r::LINK_UNIT);
        const u32 mesh = read_at<u32>(p, r::LINK_EMITTER_MESH);
        link.mesh = mesh != r::NO_OBJECT && objects ? objects->find_object(mesh) : nullptr;
        link.node = read_at<u32>(p, r::LINK_NODE);
        link.scene_graph_id = read_at<u32>(p, r::LINK_SCENE_GRAPH);
        link.scene_graph = reinterpret_cast<RenderSceneGraph *>(read_at<u64>(p, r::LINK_SCENE_GRAPH + 4));
        link.local = read_at<Matrix4x4>(p, r::LINK_LOCAL_POSE);
        link.policy = read_at<u32>(p, r::LINK_POLICY);
        // A graph that names no render-side object cannot be followed.
        if (link.scene_graph) links.push_back(link);
        break;
    }
    case r::MATERIALS: {
        if (!at_least(16)) break;
        const u32 n = read_at<u32>(p, 12);
        // The sum is done in 64 bits because n comes from the record. With n = 0x20000000, 8n
        // would wrap to 0 in 32 bits and the test would pass.
        if (u64(16) + 8 * u64(n) > size) break;
        auto *table = make_new<ParticleMaterialTable>(allocator, allocator);
        for (u32 i = 0; i < n; ++i) {
            const u32 name = read_at<u32>(p, 16 + 8 * i), object = read_at<u32>(p, 20 + 8 * i);
            void *material = objects ? objects->find_object(object) : nullptr;
            table->entries.push_back({name, static_cast<RenderMaterial *>(material)});
        }
        // The sender orders its set by lookup name, which can differ from the render name sent
        // here, so the table is sorted again.
        std::sort(table->entries.begin(), table->entries.end(),
                  [](const ParticleMaterialTable::Entry &a, const ParticleMaterialTable::Entry &b) {
                      return a.name < b.name;
                  });
        ParticleMaterialTable *&slot = materials[id];
        if (slot) make_delete(allocator, slot);
        slot = table;
        break;
    }
    case r::VARIABLE:
        if (at_least(28)) {
            // The old head is looked up before the new write is stored, so the writes of one id
            // form a chain, newest first. If id 5 writes at indices 0 and 3, its head is 3, entry
            // 3 points to 0, and entry 0 ends with NO_INDEX.
            const u32 head = variable_heads.find(id);
            const u32 next = head == HASH_MAP_END ? NO_INDEX : variable_heads.entries[head].value;
            variable_writes.push_back({read_at<u32>(p, 12), read_at<Vector3>(p, 16), next});
            variable_heads[id] = variable_writes.size() - 1;
        }
        break;
    case r::SKIP_TIME:
        if (at_least(16)) skip_times[id] = read_at<float>(p, 12);
        break;
    case r::LIGHT_EXPONENT:
        if (at_least(16)) exponents[id] = read_at<float>(p, 12);
        break;
    case r::LIFE_TIME:
        if (at_least(16)) life_times[id] = read_at<float>(p, 12);
        break;
    case r::RAY_CAST_ANSWER:
        if (at_least(68)) {
            // The shared cache gets the hit along with the request's two vectors, whether or not
            // the asking system still exists.
            ray_cast_cache->insert(read_at<Vector3>(p, 24), read_at<Vector3>(p, 36),
                                   read_at<ParticleRayHit>(p, 48));
            RayAnswer a = {read_at<u32>(p, 12), read_at<u32>(p, 16), read_at<u32>(p, 20), {}};
            memcpy(a.answer, p + 48, sizeof a.answer);
            ray_answers[id] = a;
        }
        break;
    case r::VECTOR_FIELD_ANSWER: {
        if (!at_least(r::VECTOR_FIELD_VALUES)) break;
        const u32 n = read_at<u32>(p, 16);
        if (u64(r::VECTOR_FIELD_VALUES) + 16 * u64(n) > size) break;
        // The answer keeps an index into field_values instead of a pointer, because a later resize
        // may move the array.
        field_answers[id] = {read_at<u32>(p, 12), read_at<u32>(p, 20), n, field_values.size()};
        const u32 first = field_values.size();
        field_values.resize(first + n);
        if (n)
            memcpy(static_cast<void *>(field_values.data() + first), p + r::VECTOR_FIELD_VALUES, 16 * u64(n));
        break;
    }
    case r::HEIGHTFIELD_ANSWER: {
        if (!at_least(r::HEIGHTFIELD_HEIGHTS)) break;
        const u32 resolution = read_at<u32>(p, 20);
        // Squared in 64 bits: a resolution of 65536 gives 2^32, which would be 0 in 32 bits.
        const u64 n = u64(resolution) * resolution;
        if (u64(r::HEIGHTFIELD_HEIGHTS) + 4 * n > size) break;
        height_answers[id] = {read_at<u32>(p, 12), read_at<u32>(p, 16), resolution, height_values.size()};
        const u32 first = height_values.size();
        height_values.resize(first + u32(n));
        if (n) memcpy(height_values.data() + first, p + r::HEIGHTFIELD_HEIGHTS, 4 * n);
        break;
    }
    case r::MESH:
        // The test covers the header and the ids; add_mesh checks for the trailing matrix itself.
        if (at_least(44) && 44 + 4 * u64(read_at<u32>(p, 40)) <= size) add_mesh(p, objects, size);
        break;
    case r::LIGHT_INTENSITY:
        if (at_least(12)) light_intensity = read_at<float>(p, 8);
        break;
    default:
        break;
    }
    // Each case leaves by break, not return, so that this unlock is reached. A new case has to do
    // the same.
    if (value) record_lock.unlock();
}

// Replaces the entry with the same unit, mesh and key, if there is one, so a rebuilt mesh takes
// over from its stale version.
void RenderParticleWorld::add_mesh(const u8 *p, RenderWorldServices *objects, u64 size) {
    const u64 unit = read_at<u64>(p, 8), key = read_at<u64>(p, 24);
    const u32 mesh = read_at<u32>(p, 16);
    for (u32 i = 0; i < mesh_table.size(); ++i) {
        ParticleMeshTableEntry *e = mesh_table[i];
        if (e->unit != unit || e->mesh != mesh || e->key != key) continue;
        make_delete(allocator, e);
        mesh_table[i] = mesh_table.back();
        mesh_table.pop_back();
        break;
    }
    auto *entry = make_new<ParticleMeshTableEntry>(allocator, allocator);
    entry->unit = unit;
    entry->mesh = mesh;
    entry->key = key;
    entry->mesh_data = reinterpret_cast<const void *>(read_at<u64>(p, 32));
    const u32 n = read_at<u32>(p, 40);
    for (u32 i = 0; i < n; ++i) {
        void *m = objects ? objects->find_object(read_at<u32>(p, 44 + 4 * i)) : nullptr;
        // One pointer is pushed per id, even a null one, so the index still matches the mesh's
        // material slot.
        entry->materials.push_back(static_cast<RenderMaterial *>(m));
    }
    // Without the node's transform (an older writer) the mesh node sits at the cloud's origin.
    entry->node_local = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (44 + 4 * u64(n) + 64 <= size) memcpy(&entry->node_local, p + 44 + 4 * n, 64);
    mesh_table.push_back(entry);
}

void RenderParticleWorld::create_instance(const u8 *p, RenderResourceContext *context) {
    const void *resource = reinterpret_cast<const void *>(read_at<u64>(p, 8));
    const u32 id = read_at<u32>(p, 80);
    // The id's MATERIALS record must be applied before its CREATE, because the table is looked up
    // here and handed over as null if absent.
    const u32 m = materials.find(id);
    Array<u8> *requests = exchange ? &exchange->requests : nullptr;
    Array<u32> *offsets = exchange ? &exchange->request_offsets : nullptr;
    os::CriticalSection *lock = exchange ? &exchange->request_lock.cs : nullptr;
    // Allocated with 16-byte alignment and constructed in place, so destroy_instance runs the
    // destructor and frees the memory in two steps.
    void *memory = allocator.allocate(sizeof(ParticleSystem), 16).pointer;
    auto *system = new (memory)
        ParticleSystem(allocator, resource, read_at<Matrix4x4>(p, 16), id, context,
                       m == HASH_MAP_END ? nullptr : materials.entries[m].value, render_world, requests,
                       offsets, lock, &mesh_table, ray_cast_cache, read_at<u64>(p, 88), *visualizers);
    active.push_back(system);
    by_id[id] = system;
    // Ends the wait that reload began: follow_links handles this id's links again.
    recreating.remove(id);
}

// Takes down each active system built from the old data and asks the main thread to create it
// again under the same id, with its current pose.
void RenderParticleWorld::reload(const u8 *p, RenderResourceContext *context) {
    const void *old = reinterpret_cast<const void *>(read_at<u64>(p, 8));
    const u64 name = read_at<u64>(p, 24);
    for (u32 i = 0; i < active.size();) {
        ParticleSystem *s = active[i];
        if (s->effect != old) {
            ++i;
            continue;
        }
        // The last system moves into this place, so i stays put to look at it next.
        active[i] = active.back();
        active.pop_back();
        by_id.remove(s->id);
        if (exchange && !holds(destroy_ids, s->id)) {
            {
                ScopedLock l(exchange->recreate_lock);
                exchange->recreate.push_back({s->id, name, s->pose});
            }
            // Without this mark follow_links would find no system for the id and drop its link
            // before the new one arrives.
            recreating[s->id] = 1;
        }
        if (context) s->release_render_resources(*context);
        destroy_instance(s);
    }
}

void RenderParticleWorld::destroy_instance(ParticleSystem *s) {
    // The id is needed after the system's memory is gone, for the material table and the finished
    // list.
    const u32 id = s->id;
    s->~ParticleSystem();
    allocator.deallocate(s);
    const u32 m = materials.find(id);
    if (m != HASH_MAP_END) {
        make_delete(allocator, materials.entries[m].value);
        // The table goes with the system, so an effect created again under this id needs a new
        // MATERIALS record first.
        materials.remove(id);
    }
    if (exchange) {
        ScopedLock l(exchange->finished_lock);
        exchange->finished.push_back(id);
    }
}

// Takes the system out of active and by_id but leaves it alive until the next apply_pending.
// Another system may now be at index, so a caller looping over active must not step forward.
void RenderParticleWorld::retire(u32 index, RenderResourceContext *context) {
    ParticleSystem *s = active[index];
    active[index] = active.back();
    active.pop_back();
    by_id.remove(s->id);
    if (context) s->release_render_resources(*context);
    retiring.push_back(s);
}

void RenderParticleWorld::remove_link(u32 index) {
    if (links[index].node_data) allocator.deallocate(links[index].node_data);
    links[index] = links.back();
    links.pop_back();
}

// Works in two passes. The first drops links whose system or scene graph is gone; the second moves
// each linked system to its node and refreshes its copy of the graph's nodes. The second reads
// through the graph pointer, so the dropping has to come first.
void RenderParticleWorld::follow_links() {
    for (u32 i = 0; i < links.size();) {
        ParticleLink &l = links[i];
        if (holds(recreating, l.id)) {
            ++i;
            continue;
        }
        const u32 found = by_id.find(l.id);
        if (found == HASH_MAP_END) {
            remove_link(i);
            continue;
        }
        if (!gone_scene_graphs.count || !holds(gone_scene_graphs, reinterpret_cast<u64>(l.scene_graph))) {
            ++i;
            continue;
        }
        ParticleSystem &s = *by_id.entries[found].value;
        s.link_id = 0;
        s.linked_mesh = nullptr;
        // This pointed at the link's node_data, which remove_link frees below.
        s.linked_scene_graph = nullptr;
        // Policy 0 destroys the effect, and apply_pending sees that mark in the same call. Policy
        // 1 stops spawning, so the system is retired once its particles run out. With other values
        // it carries on unlinked at its last pose.
        if (l.policy == 0) {
            destroy_ids[l.id] = 1;
        } else if (l.policy == 1) {
            s.spawning = 0;
            s.always_simulate = 1;
        }
        remove_link(i);
    }
    // The marks are used up here; a later graph at the same address would otherwise be taken for
    // the one that went.
    empty(gone_scene_graphs);

    for (ParticleLink &l : links) {
        if (holds(recreating, l.id)) continue;
        const u32 found = by_id.find(l.id);
        if (found == HASH_MAP_END) continue;
        ParticleSystem &s = *by_id.entries[found].value;
        const Array<Matrix4x4> &world = l.scene_graph->world;
        // A node index past the end leaves the pose as it was.
        if (l.node < world.size()) {
            // Written as it comes: the node's scale and shear carry over to the effect.
            const Matrix4x4 &node = world[l.node];
            Matrix4x4 pose;
            // The product is local times node, in that order. With local.m[3][0] = 1,
            // local.m[3][3] = 1, node.m[0][0] = 2, node.m[3][0] = 5 and the other terms zero,
            // pose.m[3][0] is 1 * 2 + 1 * 5 = 7.
            for (u32 r = 0; r < 4; ++r)
                for (u32 c = 0; c < 4; ++c)
                    pose.m[r][c] = l.local.m[r][0] * node.m[0][c] + l.local.m[r][1] * node.m[1][c] +
                                   l.local.m[r][2] * node.m[2][c] + l.local.m[r][3] * node.m[3][c];
            // A MOVE for the same id still wins, as apply_requests sets its pose after this.
            s.pose = pose;
        }
        // The copy is a 4-byte count followed by the matrices, so three nodes take 4 + 3 * 64 =
        // 196 bytes. The buffer grows when needed but isn't shrunk.
        const u32 bytes = 4 + world.size() * u32(sizeof(Matrix4x4));
        if (l.node_data_size < bytes) {
            if (l.node_data) allocator.deallocate(l.node_data);
            l.node_data = static_cast<u8 *>(allocator.allocate(bytes, 16).pointer);
            l.node_data_size = bytes;
        }
        const u32 count = world.size();
        memcpy(l.node_data, &count, 4);
        if (count) memcpy(l.node_data + 4, world.data(), u64(count) * sizeof(Matrix4x4));
        s.link_id = l.unit;
        // The render world's object of that id is the mesh's render twin, when it is a mesh at all.
        const RenderMeshObject *mesh = static_cast<const RenderMeshObject *>(l.mesh);
        s.linked_mesh = mesh && mesh->object_class == MeshObject::class_id ? mesh : nullptr;
        // Set again on each pass, because growing the buffer may have moved it.
        s.linked_scene_graph = l.node_data;
    }
}

void RenderParticleWorld::apply_requests(ParticleSystem &s) {
    const u32 id = s.id;
    u32 i;
    if ((i = pending_poses.find(id)) != HASH_MAP_END) s.set_pose(pending_poses.entries[i].value);
    if ((i = exponents.find(id)) != HASH_MAP_END) s.light_intensity_exponent = exponents.entries[i].value;
    if ((i = skip_times.find(id)) != HASH_MAP_END) s.skip_time(skip_times.entries[i].value);
    if ((i = life_times.find(id)) != HASH_MAP_END) {
        const float t = life_times.entries[i].value;
        s.duration = t;
        // A system already past its new end is pulled back: at time 5 with a life of 2 it goes to
        // 2, while time 1 stays. The test t != t is true just for NaN, which the first comparison
        // can't catch.
        if (s.time > t || t != t) s.time = t;
    }
    if ((i = ray_answers.find(id)) != HASH_MAP_END) {
        const RayAnswer &a = ray_answers.entries[i].value;
        s.set_ray_cast_answer(a.cloud, a.particle, a.answer);
    }
    if ((i = field_answers.find(id)) != HASH_MAP_END) {
        const FieldAnswer &a = field_answers.entries[i].value;
        // The instance may have been re-created from other data since it asked: the answer must
        // name a cloud it has and a 16-byte channel inside its particles.
        if (a.cloud < s.cloud_of_record.size() && s.cloud_of_record[a.cloud] != ParticleSystem::NO_CLOUD) {
            // Answers name clouds by their place in the effect's data; cloud_of_record turns that
            // into an index in clouds.
            ParticleCloud &cloud = *s.clouds[s.cloud_of_record[a.cloud]];
            const ParticleCloudRecord &record = *cloud.record;
            // With 48-byte particles a channel at 32 passes, since it ends at 48, while one at 36
            // would end at 52 and is dropped.
            if (u64(a.channel) + 16 <= record.particle_size) {
                // The number of particles may have changed since the question, so no more values
                // are copied than there are particles now.
                const u32 n = a.n < cloud.count ? a.n : cloud.count;
                // Particle data is stored channel by channel, each with room for the full
                // capacity. Channel 32 in a cloud of capacity 100 begins at byte 3200.
                u8 *channel = cloud.data() + u64(a.channel) * record.capacity;
                if (n) memcpy(channel, field_values.data() + a.first, 16 * u64(n));
            }
        }
    }
    if ((i = height_answers.find(id)) != HASH_MAP_END) {
        const HeightAnswer &a = height_answers.entries[i].value;
        // The pointer leads into height_values, which apply_pending clears after its loop, so it
        // must not be kept.
        s.set_heightfield_answer(a.cloud, a.state_offset, a.resolution, height_values.data() + a.first);
    }
    // Newest first, so the frame's first write to a variable is the one left.
    if ((i = variable_heads.find(id)) != HASH_MAP_END) {
        // If 1 and then 2 were written to a variable, the walk sets 2 first and 1 last, which
        // leaves 1.
        for (u32 w = variable_heads.entries[i].value; w != NO_INDEX; w = variable_writes[w].next) {
            const VariableWrite &v = variable_writes[w];
            if (v.index < s.variables.size()) s.variables[v.index] = v.value;
        }
    }
}

void RenderParticleWorld::end_update(u32 update) {
    if (!exchange) return;
    ScopedLock l(exchange->request_lock);
    // Stores how many requests exist when the update ends. With counts 4 and then 9, and nothing
    // taken out between, requests 4 to 8 belong to the second update.
    exchange->update_ends.push_back({update, exchange->request_offsets.size()});
}

void RenderParticleWorld::apply_pending(float, RenderResourceContext *context) {
    // Links come first, because a lost scene graph can add to destroy_ids, which the loop below
    // reads.
    follow_links();
    // These were retired by an earlier call; this has to run before the loop puts new ones in the
    // list.
    for (ParticleSystem *s : retiring)
        destroy_instance(s);
    retiring.clear();
    for (u32 i = 0; i < active.size();) {
        ParticleSystem &s = *active[i];
        // A system that has stopped spawning leaves once it is empty. A STOP is applied after this
        // test, so an empty system stopped now is retired by the next call.
        if (holds(destroy_ids, s.id) || (!s.spawning && s.particle_count == 0)) {
            retire(i, context);
            continue;
        }
        if (holds(stop_ids, s.id)) {
            s.spawning = 0;
            s.always_simulate = 1;
        }
        apply_requests(s);
        ++i;
    }
    // Requests for ids without an active system are dropped here as well. recreating isn't
    // emptied, since its ids wait for their CREATE.
    empty(destroy_ids);
    empty(stop_ids);
    empty(pending_poses);
    empty(exponents);
    empty(skip_times);
    empty(life_times);
    empty(variable_heads);
    variable_writes.clear();
    empty(ray_answers);
    empty(field_answers);
    field_values.clear();
    empty(height_answers);
    height_values.clear();
    update_pending = 1;
}

} // namespace tarrowen
