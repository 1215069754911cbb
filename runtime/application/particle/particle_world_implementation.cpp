/*
 * Keeps the main thread's book of particle effects by id and turns calls on them into state
 * records for the render side. Creation and re-creation both run through create_effect, which
 * locks the resource, builds the materials and stores the entry before it writes the CREATE
 * record. Entries linked to one scene graph form a singly linked list through `next_linked`, with
 * its first id in `links`. An entry outlives destroy_particles: update removes it once the
 * exchange lists the id as finished. While no stream is registered the records are dropped, but
 * the bookkeeping goes on.
 */
#include "application/particle/particle_world_implementation.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_records.h"
#include "application/rendering/render_interface.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"

#include <cmath>
#include <cstring>

namespace tarrowen::particle_world_internal {

namespace {

const IdString64 PARTICLES("particles");

// The type of `value` decides how many bytes are written, so an argument must have the field's
// exact width; that is why some callers cast. Nothing checks the end of the record: offset plus
// size must stay within the payload size given to write_record.
template <typename T> void put(u8 *at, u32 offset, const T &value) {
    memcpy(at + offset, &value, sizeof value);
}

} // namespace

// `allocator` is declared ahead of the containers in the class, so it exists by the time they are
// built from it. The exchange belongs to this object as long as `exchange_taken` is 0.
ParticleWorldImplementation::ParticleWorldImplementation(Allocator &backing, ResourceManager *resources,
                                                         JobManager *jobs, RenderWorldProxy *proxy)
    : allocator("particle_world", backing), resource_manager(resources), job_manager(jobs),
      render_world(proxy), last_id(0), exchange(make_particle_world_exchange()), exchange_taken(0),
      effects(allocator), links(allocator), meshes(allocator) {}

ParticleWorldImplementation::~ParticleWorldImplementation() {
    // release_entry changes `links` but not `effects`, so the map can be walked meanwhile.
    for (auto &e : effects)
        release_entry(e.key, e.value);
    if (!exchange_taken) destroy_particle_world_exchange(exchange);
    for (ParticleMeshEntry *m : meshes)
        destroy_mesh_entry(m);
}

// The class and object words fill the first 8 bytes, so callers put their own fields from offset 8
// and count the 8 in `payload_size`: a record with a single u32 field is 12 bytes. The kind alone
// picks the stream. Callers must test the result for null.
u8 *ParticleWorldImplementation::write_record(u32 kind, u32 payload_size) {
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    const particle_record::Stream stream = particle_record::stream_of(kind);
    CommandStream &out = stream == particle_record::CREATION      ? s->create_stream
                         : stream == particle_record::DESTRUCTION ? s->destroy_stream
                                                                  : s->update_stream(0);
    u8 *p = static_cast<u8 *>(out.write(kind, payload_size, particle_record::alignment_of(kind)));
    // Gaps between fields thus read as zero, such as bytes 84 to 87 of a CREATE record, between
    // the u32 id and the name.
    memset(p, 0, payload_size);
    const u32 head[2] = {render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD], reference.id};
    memcpy(p, head, sizeof head);
    return p;
}

// The pointer leads into the map's own storage, so don't hold it across an insertion into
// `effects` or a removal from it.
ParticleEffectEntry *ParticleWorldImplementation::entry(ParticleId id) {
    const u32 i = effects.find(id);
    return i == HASH_MAP_END ? nullptr : &effects.entries[i].value;
}

void ParticleWorldImplementation::write_id_value(u32 kind, ParticleId id, float value) {
    if (u8 *p = write_record(kind, 16)) {
        put(p, 8, id);
        put(p, 12, value);
    }
}

ParticleId ParticleWorldImplementation::create_particles(u64 name, const Matrix4x4 &pose) {
    ErrorContextScope context("particle", IdString64(name));
    // Incremented before use, so the first id is 1. Re-created effects keep their old id and don't
    // advance the counter.
    const ParticleId id = ++last_id;
    create_effect(name, pose, id);
    return id;
}

void ParticleWorldImplementation::create_effect(u64 name, const Matrix4x4 &pose, ParticleId id) {
    const void *resource = resource_manager->get_void_ptr(PARTICLES, IdString64(name));
    // The entry holds this lock. Whoever unlocks it also nulls `resource`, so that a later
    // release_entry doesn't unlock a second time.
    resource_manager->lock_resource(reinterpret_cast<u64>(resource), u32(name >> 32));
    prepare_visualizers(resource);
    ParticleMaterialSet *materials = build_material_set(id, resource, name);
    // A re-created effect replaces the entry left under its id.
    if (ParticleEffectEntry *old = entry(id)) {
        // Overwriting the entry in place would lose its material set and its resource lock, and
        // would leave the id in the old scene graph's list. The new entry starts unlinked.
        release_entry(id, *old);
        effects.remove(id);
    }
    effects[id] = {materials, name, particle_effect::header(resource).duration, resource, 0, 0, NO_LINK};
    if (u8 *p = write_record(particle_record::CREATE, particle_record::CREATE_SIZE)) {
        put(p, 8, u64(reinterpret_cast<uintptr_t>(resource)));
        put(p, 16, pose);
        put(p, 80, id);
        put(p, 88, name);
    }
}

void ParticleWorldImplementation::reload_particles(u64 name, u64 old_resource, u64 value) {
    if (u8 *p = write_record(particle_record::RELOAD, 32)) {
        put(p, 8, old_resource);
        put(p, 16, value);
        put(p, 24, name);
    }
}

// Gives up the resource lock at once but leaves the entry and its materials, so
// are_particles_playing stays true until update takes the id from the finished list.
void ParticleWorldImplementation::destroy_particles(ParticleId id) {
    if (ParticleEffectEntry *e = entry(id); e && e->resource) {
        resource_manager->unlock_resource(reinterpret_cast<u64>(e->resource));
        e->resource = nullptr;
    }
    if (u8 *p = write_record(particle_record::DESTROY, 12)) put(p, 8, id);
}

void ParticleWorldImplementation::stop_spawning_particles(ParticleId id) {
    if (u8 *p = write_record(particle_record::STOP, 12)) put(p, 8, id);
}

bool ParticleWorldImplementation::are_particles_endless(ParticleId id) {
    const ParticleEffectEntry *e = entry(id);
    // The negated comparison makes infinity and NaN count as endless too: 5 seconds gives false,
    // 2e9 gives true. An unknown id is not endless.
    return e && !(e->life_time <= 1e9f);
}

bool ParticleWorldImplementation::are_particles_playing(ParticleId id) {
    return entry(id) != nullptr;
}

void ParticleWorldImplementation::move_particles(ParticleId id, const Matrix4x4 &pose) {
    if (u8 *p = write_record(particle_record::MOVE, 76)) {
        put(p, 8, id);
        put(p, 12, pose);
    }
}

void ParticleWorldImplementation::link_particles(ParticleId id, Unit *unit, const ParticleNode &node,
                                                 const Matrix4x4 &local_pose, u32 policy) {
    const u64 graph = reinterpret_cast<uintptr_t>(node.scene_graph);
    if (ParticleEffectEntry *e = entry(id)) {
        // An effect linked before leaves its old list first, or both lists would run through it.
        unlist(id, *e);
        e->link = graph;
        e->link_policy = policy;
        // The effect becomes the new head of the graph's list. If the head was 5 and 7 is linked,
        // 7 points to 5 and `links` holds 7. The old head must be read before it is overwritten.
        const u32 head = links.find(graph);
        e->next_linked = head == HASH_MAP_END ? u32(NO_LINK) : links.entries[head].value;
        links[graph] = id;
    }
    u8 *p = write_record(particle_record::LINK, particle_record::LINK_SIZE);
    if (!p) return;
    // The first mesh with this flag wins; without one the record carries NO_OBJECT.
    u32 emitter = particle_record::NO_OBJECT;
    for (const MeshObject *m : unit->meshes)
        if (m->culling_flags & 0x1000) {
            emitter = m->reference.id;
            break;
        }
    put(p, particle_record::LINK_ID, id);
    put(p, particle_record::LINK_UNIT, unit->resource ? unit->resource->name.id() : u64(0));
    put(p, particle_record::LINK_EMITTER_MESH, emitter);
    put(p, particle_record::LINK_NODE, node.node);
    // `links` is keyed by the graph's address, while the record names the graph by its render id,
    // or 0xFFFFFFFF when there is none.
    put(p, particle_record::LINK_SCENE_GRAPH, node.scene_graph ? node.scene_graph->render_id : 0xFFFFFFFFu);
    put(p, particle_record::LINK_LOCAL_POSE, local_pose);
    put(p, particle_record::LINK_POLICY, policy);
}

void ParticleWorldImplementation::particles_resource_name(u64 &out, ParticleId id) {
    const ParticleEffectEntry *e = entry(id);
    out = e ? e->name : 0;
}

// Takes the graph's whole list apart. No record is written here, as the policy already went out
// with LINK. Effects with LINK_DESTROY lose their materials and resource lock now, but their
// entries stay in `effects` until the render side reports them finished.
void ParticleWorldImplementation::unlink_scene_graph(const SceneGraph *scene_graph) {
    const u64 graph = reinterpret_cast<uintptr_t>(scene_graph);
    const u32 head = links.find(graph);
    if (head == HASH_MAP_END) return;
    for (ParticleId id = links.entries[head].value; id != NO_LINK;) {
        ParticleEffectEntry *e = entry(id);
        if (!e) break;
        if (e->link_policy == LINK_DESTROY) {
            {
                ScopedLock l(exchange->finished_lock);
                destroy_material_set(e->materials);
                // With the set null, find_material finds nothing for this effect, so later
                // material setters do nothing.
                e->materials = nullptr;
            }
            if (e->resource) resource_manager->unlock_resource(reinterpret_cast<u64>(e->resource));
            e->resource = nullptr;
        }
        // The successor must be read before `next_linked` is reset, or the walk would end at the
        // first effect.
        id = e->next_linked;
        e->link = 0;
        e->next_linked = NO_LINK;
    }
    links.remove(graph);
}

// Takes one effect out of its graph's list and does nothing if it is in none. When the last effect
// leaves, the graph's key goes too, so a graph found in `links` has a head.
void ParticleWorldImplementation::unlist(ParticleId id, ParticleEffectEntry &e) {
    if (!e.link) return;
    const u32 head = links.find(e.link);
    if (head != HASH_MAP_END) {
        if (links.entries[head].value == id) {
            if (e.next_linked == NO_LINK)
                links.remove(e.link);
            else
                links.entries[head].value = e.next_linked;
        } else {
            // The list has no back links, so the predecessor is searched from the head: to take 5
            // out of 7, 5, 3, the walk stops at 7 and points it to 3.
            for (ParticleId at = links.entries[head].value; at != NO_LINK;) {
                ParticleEffectEntry *before = entry(at);
                if (!before) break;
                if (before->next_linked == id) {
                    before->next_linked = e.next_linked;
                    break;
                }
                at = before->next_linked;
            }
        }
    }
    e.link = 0;
    e.next_linked = NO_LINK;
}

// Frees what the entry holds but leaves it in the map; update and create_effect remove it
// afterwards. It must run before the removal, since unlist needs the entry's `next_linked` to
// close the gap.
void ParticleWorldImplementation::release_entry(ParticleId id, ParticleEffectEntry &e) {
    destroy_material_set(e.materials);
    e.materials = nullptr;
    if (e.resource) resource_manager->unlock_resource(reinterpret_cast<u64>(e.resource));
    e.resource = nullptr;
    unlist(id, e);
}

// Returns the position in the effect's table of variable names, the first one if a name occurs
// twice.
u32 ParticleWorldImplementation::find_particles_variable(u64 effect, u32 variable) {
    const void *resource = resource_manager->get_void_ptr(PARTICLES, IdString64(effect));
    const u32 n = particle_effect::header(resource).variable_count;
    const u32 *names = particle_effect::variable_names(resource);
    for (u32 i = 0; i < n; ++i)
        if (names[i] == variable) return i;
    return NO_VARIABLE;
}

void ParticleWorldImplementation::set_particles_variable(ParticleId id, u32 variable, const Vector3 &value) {
    if (u8 *p = write_record(particle_record::VARIABLE, 28)) {
        put(p, 8, id);
        put(p, 12, variable);
        put(p, 16, value);
    }
}

void ParticleWorldImplementation::set_particles_life_time(ParticleId id, float seconds) {
    write_id_value(particle_record::LIFE_TIME, id, seconds);
    // The local copy is updated as well because are_particles_endless answers from it.
    if (ParticleEffectEntry *e = entry(id)) e->life_time = seconds;
}

// A binary search for the first entry not below `material`, which relies on the set being sorted
// by `lookup_name`. With names 10, 20, 30 and 20 wanted, the range shrinks from 0..3 to 0..1 to
// 1..1, and index 1 matches. The test after the loop catches names that are absent or beyond the
// end.
Material *ParticleWorldImplementation::find_material(ParticleId id, u32 material) {
    const ParticleEffectEntry *e = entry(id);
    if (!e || !e->materials) return nullptr;
    const ParticleMaterialSet &set = *e->materials;
    u32 lo = 0, hi = set.size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (set[mid].lookup_name < material)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < set.size() && set[lo].lookup_name == material ? set[lo].material : nullptr;
}

bool ParticleWorldImplementation::has_particles_material(ParticleId id, u32 material) {
    return find_material(id, material) != nullptr;
}

// Unlike the effect's variables, material values go straight to the Material and not through
// write_record. An unknown effect or material is ignored.
void ParticleWorldImplementation::set_particles_material_scalar(ParticleId id, u32 material, u32 variable,
                                                                float value) {
    if (Material *m = find_material(id, material)) m->set_scalar(variable, value);
}

void ParticleWorldImplementation::set_particles_material_vector2(ParticleId id, u32 material, u32 variable,
                                                                 const Vector2 &value) {
    if (Material *m = find_material(id, material)) m->set_vector2(variable, value);
}

void ParticleWorldImplementation::set_particles_material_vector3(ParticleId id, u32 material, u32 variable,
                                                                 const Vector3 &value) {
    if (Material *m = find_material(id, material)) m->set_vector3(variable, value);
}

void ParticleWorldImplementation::set_particles_material_vector4(ParticleId id, u32 material, u32 variable,
                                                                 const Vector4 &value) {
    if (Material *m = find_material(id, material)) m->set_vector4(variable, value);
}

void ParticleWorldImplementation::set_particles_material_matrix4x4(ParticleId id, u32 material, u32 variable,
                                                                   const Matrix4x4 &value) {
    if (Material *m = find_material(id, material)) m->set_matrix4x4(variable, value);
}

void ParticleWorldImplementation::set_particles_material_color(ParticleId id, u32 material, u32 variable,
                                                               const Vector4 &color) {
    set_particles_material_vector4(id, material, variable, color);
}

void ParticleWorldImplementation::update(Array<u8> &requests, Array<u32> &request_offsets,
                                         u32 through_update) {
    take_particle_requests(*exchange, through_update, requests, request_offsets);
    {
        // Finished ids come before re-creations: if an id stood in both lists, the reverse order
        // would delete the effect just re-created. The inner scope drops this lock before the next
        // is taken, as no two exchange locks may be held at once.
        ScopedLock l(exchange->finished_lock);
        for (ParticleId id : exchange->finished)
            if (ParticleEffectEntry *e = entry(id)) {
                release_entry(id, *e);
                effects.remove(id);
            }
        exchange->finished.clear();
    }
    ScopedLock l(exchange->recreate_lock);
    for (const ParticleRecreateRequest &r : exchange->recreate) {
        ErrorContextScope context("particle", IdString64(r.name));
        create_effect(r.name, r.pose, r.id);
    }
    exchange->recreate.clear();
}

void ParticleWorldImplementation::skip_particles_time(ParticleId id, float seconds) {
    write_id_value(particle_record::SKIP_TIME, id, seconds);
}

void ParticleWorldImplementation::set_particles_light_intensity(float intensity) {
    if (u8 *p = write_record(particle_record::LIGHT_INTENSITY, 12)) put(p, 8, intensity);
}

void ParticleWorldImplementation::set_particles_light_intensity_exponent(ParticleId id, float exponent) {
    write_id_value(particle_record::LIGHT_EXPONENT, id, exponent);
}

void ParticleWorldImplementation::answer_ray_cast(const ParticleRequestHeader &request,
                                                  const ParticleRayHit &answer) {
    if (u8 *p = write_record(particle_record::RAY_CAST_ANSWER, 68)) {
        // The payload is read from right behind the header, so `request` must refer to the header
        // in place in the request buffer, not to a copy. Its 40 bytes land at 8 to 47, and the
        // 20-byte answer completes the 68.
        memcpy(p + 8, &request + 1, 40);
        put(p, 48, answer);
    }
}

void ParticleWorldImplementation::answer_vector_field(const ParticleRequestHeader &request,
                                                      const Vector4 *values) {
    const u8 *payload = reinterpret_cast<const u8 *>(&request + 1);
    u32 words[3], n;
    memcpy(words, payload, sizeof words);
    memcpy(&n, payload + 40, 4);
    // The size covers 48 bytes plus 16 for each value, so n = 2 gives 80. `values` must hold n
    // vectors and is not read when n is 0.
    u8 *p = write_record(particle_record::VECTOR_FIELD_ANSWER, 16 * (n + 3));
    if (!p) return;
    put(p, 8, words[0]);
    put(p, 12, words[1]);
    put(p, 16, n);
    put(p, 20, words[2]);
    if (n) memcpy(p + particle_record::VECTOR_FIELD_VALUES, values, 16 * u64(n));
}

void ParticleWorldImplementation::answer_heightfield(const ParticleRequestHeader &request,
                                                     const float *heights) {
    const u8 *payload = reinterpret_cast<const u8 *>(&request + 1);
    // {id, cloud, state offset, origin x, origin y, cell, R, z}
    u32 words[3], r;
    memcpy(words, payload, sizeof words);
    memcpy(&r, payload + 24, 4);
    // One float per grid point: R = 3 takes 36 bytes. R is the seventh word of the payload, hence
    // offset 24 above.
    const u64 bytes = 4 * u64(r) * r;
    u8 *p =
        write_record(particle_record::HEIGHTFIELD_ANSWER, u32(particle_record::HEIGHTFIELD_HEIGHTS + bytes));
    if (!p) return;
    memcpy(p + 8, words, sizeof words);
    put(p, 20, r);
    if (bytes) memcpy(p + particle_record::HEIGHTFIELD_HEIGHTS, heights, bytes);
}

} // namespace tarrowen::particle_world_internal
