/*
 * Applies streams of create, update and destroy records to the twins a world draws, and mirrors
 * those that can be culled into culling sets. A record names its object by id; slot_by_id turns
 * that into a slot, which indexes objects, classes and cull_entries and is also the handle in
 * culling records. A buffer is applied in a fixed order: creations, the main thread's updates, the
 * pose jobs' updates, the resource upload, then destructions. Scene graph updates move the culling
 * entries tied to their nodes and note the graph's slot, so that store_previous_poses can later
 * copy just the graphs that changed.
 */
#include "application/rendering/render_world.h"
#include "application/gui/render_gui.h"
#include "application/particle/render_particle_world.h"

#include "application/rendering/callback_object.h"
#include "application/rendering/lod_object_records.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_shading_environment.h"
#include "application/rendering/render_world_debug_lines.h"
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/terrain_object.h"
#include "application/terrain/terrain_object_records.h"
#include "engine/renderer/cullable_twin.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/render_line_object.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/mesh_object_records.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *const WORLD_CHANNEL = "RenderWorld";

u32 class_of(RenderObjectClass c) {
    return render_object_classes::ids[c];
}

// Where a cullable twin has entries: one bit per set, in this order.
enum SetBit : u32 { IN_DEFAULT = 1, IN_SHADOW = 2, IN_STATIC = 4, IN_DYNAMIC = 8, IN_OCCLUDERS = 16 };

// Doubling plus 10 lets an empty array start growing: 0 leads to 10, then 30, then 70. A larger
// need wins, so capacity 10 with 500 needed gives 500.
u32 grown(u32 capacity, u32 needed) {
    const u32 doubled = 2 * capacity + 10;
    return doubled > needed ? doubled : needed;
}

// Drops the records of the slot from an unculled list.
void remove_unculled(Array<CullableRecord> &list, u32 slot) {
    // Stops at the first match, which is enough because creation adds a slot to a list at most
    // once. The last record moves into the gap, so the order of the list is not kept.
    for (u32 i = 0; i < list.size(); ++i)
        if (list[i].handle == slot) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

Matrix4x4 identity() {
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// The entry of a twin every view draws: never culled, flag byte 7.
CullableRecord unculled_record(u32 slot, u32 klass) {
    CullableRecord r = {};
    r.world = identity();
    r.handle = slot;
    // The class takes the low 24 bits and the flag byte the top 8, so class 0x123456 gives
    // 0x07123456.
    r.class_word = (klass & 0xFFFFFF) | (7u << 24);
    return r;
}

} // namespace

RenderWorld::RenderWorld(Allocator &backing, ShaderManager *shader_manager, JobManager *jobs,
                         const CullingSettings *occlusion)
    : RenderObject(class_of(RENDER_CLASS_RENDER_WORLD)), allocator("RenderWorld", backing),
      frame_delta_time(0), frame_time(0), render_frame(0), proxy(nullptr), job_manager(jobs),
      shaders(shader_manager), objects(allocator), classes(allocator), free_slots(allocator),
      slot_by_id(allocator), changed_scene_graphs(allocator), default_set(allocator),
      shadow_casters(allocator), static_shadow_casters(allocator), dynamic_shadow_casters(allocator),
      occluders(allocator), unculled(allocator), unculled_shadow_casters(allocator),
      callback_objects(allocator), world_shader_data(nullptr), lights(allocator),
      buffer_allocator("state_reflection", allocator), all_buffers(allocator), free_buffers(allocator),
      buffer_lock(4000), culler(nullptr), occlusion_data(nullptr), cull_entries(allocator), name() {
    render_job.name = "render_job";
    update_state_job.name = "update_state_job";
    update_state_job.function = update_state_kernel;
    static const char *const SWITCHES[][2] = {
        {"debug_draw_lights", "Enable/disable light debug drawing"},
        {"debug_draw_shadow_lights", "Enable/disable shadow light debug drawing"},
        {"debug_permanent_draw_shadow_lights", "Enable permanent shadow light debug drawing"},
        {"debug_draw_culling", "Enable/disable culling debug drawing"},
        {"debug_draw_occluders", "Enable/disable occluders debug drawing"},
        {"debug_draw_occludees", "Enable/disable occludees debug drawing"},
    };
    if (render_globals::initialized())
        for (const auto &s : SWITCHES)
            render_debug::register_switch(s[0], s[1]);
    world_shader_data = make_new<ShaderData>(allocator, allocator);
    // Occlusion culling needs both a tome and a job manager. Without either one, culler and
    // occlusion_data stay null and the destructor skips the culler's teardown.
    if (occlusion && occlusion->occlusion_tome && jobs) {
        occlusion_data = occlusion->occlusion_tome;
        culler = make_new<UmbraCuller>(allocator, *jobs, *occlusion);
        culler->terrain_class = class_of(RENDER_CLASS_TERRAIN_OBJECT);
        culler->set_tome(static_cast<const occl::Tome *>(occlusion_data));
    }
}

RenderWorld::~RenderWorld() {
    // Twins still here (a world freed without the render thread's shutdown) go with the world.
    shutdown_render_thread(nullptr);
    // The shadow query has to finish before the tome is released, and the tome goes before the
    // culler that was given it.
    if (culler) {
        culler->wait_for_shadow_query();
        culler->release_tome();
        make_delete(allocator, culler);
    }
    // all_buffers holds every buffer acquire_buffer made, while free_buffers only repeats those
    // now idle. Deleting through the first list alone frees each buffer once.
    for (StateReflectionBuffer *b : all_buffers)
        make_delete(allocator, b);
    make_delete(allocator, world_shader_data);
    all_buffers.set_capacity(0);
    free_buffers.set_capacity(0);
}

// Hands out the buffer released last, or makes a new one when none is idle. A new buffer is
// entered in all_buffers at once, so the destructor finds it even if it is never released. The
// lock covers the creation too, because that changes the shared list.
StateReflectionBuffer *RenderWorld::acquire_buffer(u32 frame) {
    ScopedLock l(buffer_lock);
    StateReflectionBuffer *b;
    if (!free_buffers.empty()) {
        b = free_buffers.back();
        free_buffers.pop_back();
    } else {
        b = make_new<StateReflectionBuffer>(allocator, buffer_allocator);
        b->owner = static_cast<RenderWorldServices *>(this);
        all_buffers.push_back(b);
    }
    b->id = frame;
    return b;
}

// The reset runs before the lock is taken: the buffer is not in the free list yet, so
// acquire_buffer cannot hand it out meanwhile. The caller must be done with it, since another
// thread may get it as soon as the lock is dropped.
void RenderWorld::release_buffer(StateReflectionBuffer *buffer) {
    buffer->reset();
    ScopedLock l(buffer_lock);
    free_buffers.push_back(buffer);
}

// Each item brings its own stream and its own list of changed slots, so items do not write to a
// shared list. The context passed on is null, so records applied here have none to allocate device
// resources in.
void RenderWorld::update_state_kernel(JobKernel *job) {
    UpdateItem *items = static_cast<UpdateItem *>(job->streams[0].pointer);
    for (u32 i = 0; i < job->item_count; ++i) {
        UpdateItem &item = items[i];
        item.world->apply_stream(*item.stream, nullptr, item.second, *item.changed_slots);
    }
}

// Creations come first so that updates in the same buffer find their twins, and destructions last
// so that those updates still find them. Contexts and device may be null; the records are then
// still applied, without an upload.
void RenderWorld::apply(StateReflectionBuffer &buffer, RenderResourceContext *const contexts[2],
                        RenderDevice *device) {
    RenderResourceContext *context = contexts ? contexts[0] : nullptr;
    RenderResourceContext *second = contexts ? contexts[1] : nullptr;
    apply_stream(buffer.create_stream, context, second, changed_scene_graphs);

    // The main thread's stream holds every kind of record: they add and drop cull entries and read
    // the graphs. It is applied here, before the jobs start. The other streams are written by the
    // pose jobs, each for its own units' graphs, so those alone may be applied side by side.
    if (!buffer.update_streams.empty()) {
        CommandStream &main_stream = *buffer.update_streams[0];
        if (main_stream.size != 0 && main_stream.read_position < main_stream.size)
            // Its records may allocate (a GUI's new batch needs a vertex buffer before it is drawn):
            // they go into this thread's context, which is sent below.
            apply_stream(main_stream, context, second, changed_scene_graphs);
    }
    TempAllocator scratch;
    Array<UpdateItem> items(scratch);
    // Starts at 1 because stream 0 is the main thread's and was applied above.
    for (u32 i = 1; i < buffer.streams_in_use && i < buffer.update_streams.size(); ++i) {
        CommandStream *s = buffer.update_streams[i];
        if (s->size == 0 || s->read_position >= s->size) continue;
        // The jobs grow their lists on their own threads: the world's allocator takes that, the
        // calling thread's scratch memory does not.
        Array<u32> *changed = make_new<Array<u32>>(scratch, allocator);
        changed->reserve(256);
        items.push_back({this, s, second, changed});
    }
    if (!items.empty()) {
        // Works on a copy of update_state_job, so the member keeps just the name and function set
        // in the constructor. Without a job manager the kernel function is called directly and
        // loops over all the items on this thread.
        JobKernel kernel = update_state_job;
        kernel.stream_count = 1;
        kernel.streams[0] = {items.data(), sizeof(UpdateItem), 0, JOB_STREAM_PER_ITEM, 0};
        kernel.item_count = items.size();
        if (job_manager)
            job_manager->wait(job_manager->run_kernel(kernel, {0, 1, 1}));
        else
            update_state_kernel(&kernel);
        // The jobs' lists are merged only after the wait, on this thread, so changed_scene_graphs
        // needs no lock. Each list is deleted through the scratch allocator that made it, though
        // its elements came from the world's allocator.
        for (UpdateItem &item : items) {
            for (u32 slot : *item.changed_slots)
                changed_scene_graphs.push_back(slot);
            make_delete(scratch, item.changed_slots);
        }
    }
    // Sends what creations and main thread updates allocated, then empties the context so that it
    // is not sent twice. Releases recorded by the destroy stream below go into the emptied context
    // and are left there for the caller.
    if (device && context) {
        device->update_resources(1, &context);
        context->stream.reset();
    }
    apply_stream(buffer.destroy_stream, context, second, changed_scene_graphs);
}

// Rewinds the stream and sends each record to the code for its class. A payload starts with two
// 32-bit words, class id and object id. Records under the world's own class are creations and
// destructions of twins; the others must name a live twin of exactly that class.
void RenderWorld::apply_stream(CommandStream &stream, RenderResourceContext *context,
                               RenderResourceContext *second, Array<u32> &changed_slots) {
    stream.read_position = 0;
    const u32 world_class = class_of(RENDER_CLASS_RENDER_WORLD);
    CommandRecord r;
    while (stream.next_record(r)) {
        // A shorter payload cannot hold both words of the head, so it is skipped before they are
        // read.
        if (r.payload_size < 8) continue;
        u32 head[2];
        memcpy(head, r.payload, 8);
        if (head[0] == world_class) {
            if (r.kind == CREATE && r.payload_size >= sizeof(RenderWorldRecord))
                create(r.payload, context);
            else if (r.kind == DESTROY)
                destroy(head[1], context);
            continue;
        }
        const u32 slot = slot_by_id_of(head[1]);
        if (slot == NO_SLOT || classes[slot] != head[0]) {
            // An id that was never created, is already destroyed, or now names another class.
            char text[160];
            snprintf(text, sizeof text, "State record of class %u names object %u, which has no live twin",
                     head[0], head[1]);
            logging::log(LOG_ERROR, WORLD_CHANNEL, text);
            continue;
        }
        (void)second;
        // Line records carry their own counts: they are checked against the record's size. So do the
        // shading environments' and the callback objects'.
        if (head[0] == class_of(RENDER_CLASS_LINE_OBJECT)) {
            static_cast<RenderLineObject *>(objects[slot])->apply_record(r.kind, r.payload, r.payload_size);
        } else if (head[0] == class_of(RENDER_CLASS_SHADING_ENVIRONMENT)) {
            static_cast<RenderShadingEnvironment *>(objects[slot])
                ->apply_record(r.kind, r.payload, r.payload_size, *this);
        } else if (head[0] == class_of(RENDER_CLASS_GUI)) {
            static_cast<RenderGui *>(objects[slot])->apply(r.kind, r.payload, r.payload_size, *this, context);
        } else if (head[0] == class_of(RENDER_CLASS_CALLBACK_OBJECT)) {
            RenderCallbackObject &c = *static_cast<RenderCallbackObject *>(objects[slot]);
            // The state callback is optional: an object without one lets its records pass without
            // effect.
            if (c.block.state) c.block.state(c.user, r.kind, r.payload, r.payload_size, *this);
        } else if (head[0] == class_of(RENDER_CLASS_PARTICLE_WORLD)) {
            apply_particle_record(*static_cast<RenderParticleWorld *>(objects[slot]), r, context);
        } else
            apply_record(slot, r.kind, r.payload, context, changed_slots);
    }
}

void RenderWorld::apply_particle_record(RenderParticleWorld &particles, const CommandRecord &r,
                                        RenderResourceContext *context) {
    // A link names its scene graph by id: the record carries the twin to the particle world.
    void *payload = r.payload;
    // When the particle world returns a block for this kind of record, the block has the graph's
    // id at byte 4 and receives the twin's address in the 8 bytes from byte 8. The address is 0 if
    // no live scene graph has that id.
    if (u8 *block = static_cast<u8 *>(particles.record_reference(r.kind, payload))) {
        u32 id;
        memcpy(&id, block + 4, 4);
        const u64 graph = reinterpret_cast<u64>(scene_graph_by_id(id));
        memcpy(block + 8, &graph, 8);
    }
    particles.apply_record(r.kind, payload, r.payload_size, context, this);
}

// The simulation step runs only when the particle world asks for it, while pending work is applied
// and the update ended on each call. Without a particle world nothing happens.
void RenderWorld::update_particles(RenderResourceContext *context, u32 update) {
    if (!particle_world) return;
    if (particle_world->needs_update()) particle_world->update(frame_delta_time, nullptr);
    particle_world->apply_pending(frame_delta_time, context);
    particle_world->end_update(update);
}

// Updates one live twin; apply_stream has already matched the class. It may run on several job
// threads at once for scene graph records, so changed slots go into the list passed in and not
// straight into the world's own.
void RenderWorld::apply_record(u32 slot, u32 kind, const void *payload, RenderResourceContext *context,
                               Array<u32> &changed_slots) {
    const u32 klass = classes[slot];
    void *twin = objects[slot];
    if (klass == RenderSceneGraph::class_id) {
        RenderSceneGraph &graph = *static_cast<RenderSceneGraph *>(twin);
        RenderSceneGraph::apply_record(graph, payload);
        // A graph with several records is listed several times. store_previous_poses then copies
        // the same matrices again, with the same result.
        changed_slots.push_back(slot);
        // static_shadow_casters is not among the sets moved here: its entries keep the matrix they
        // were given when they were added.
        default_set.update_poses(slot, graph, false);
        shadow_casters.update_poses(slot, graph, false);
        dynamic_shadow_casters.update_poses(slot, graph, false);
        occluders.update_poses(slot, graph, false);
        lights.update_poses(slot, graph, true);
        return;
    }
    if (klass == class_of(RENDER_CLASS_MATERIAL)) {
        RenderMaterial::apply_record(*static_cast<RenderMaterial *>(twin), kind, payload, shaders);
        return;
    }
    if (klass == class_of(RENDER_CLASS_LIGHT)) {
        RenderLight::apply_record(*static_cast<RenderLight *>(twin), *this, slot, kind, payload);
        return;
    }
    if (klass == class_of(RENDER_CLASS_MESH_OBJECT) || klass == class_of(RENDER_CLASS_LOD_OBJECT) ||
        klass == class_of(RENDER_CLASS_TERRAIN_OBJECT)) {
        apply_cullable(slot, kind, payload);
        return;
    }
    if (klass == class_of(RENDER_CLASS_VIEWPORT) && kind == 0) {
        // The rectangle is the 16 bytes right after the 8-byte head.
        memcpy(static_cast<RenderViewport *>(twin)->rect, static_cast<const u8 *>(payload) + 8, 16);
        return;
    }
    if (klass == class_of(RENDER_CLASS_VIEWPORT) && kind == 1) {
        // The record carries a pointer to the viewport, not a copy, so the source must still be
        // alive and unchanged by other threads when the record is applied.
        const Viewport *source;
        memcpy(&source, static_cast<const u8 *>(payload) + 8, sizeof source);
        static_cast<RenderViewport *>(twin)->refresh(*source, context);
        return;
    }
    static_cast<RenderObject *>(twin)->apply(kind, payload);
}

// Expects exactly one SetBit: a mask of several would fall through to the occluders.
CullableObjects &RenderWorld::set_of(u32 bit) {
    switch (bit) {
    case IN_DEFAULT:
        return default_set;
    case IN_SHADOW:
        return shadow_casters;
    case IN_STATIC:
        return static_shadow_casters;
    case IN_DYNAMIC:
        return dynamic_shadow_casters;
    default:
        return occluders;
    }
}

// Touches only sets where the slot has an entry. With sets 15 and held 7, the default, shadow and
// static sets are changed and the dynamic one is skipped. cull_entries grows only when entries are
// made, so a slot past its end holds none.
void RenderWorld::set_entry_flags(u32 slot, u32 sets, u32 bits, bool on) {
    const u32 held = slot < cull_entries.size() ? cull_entries[slot] : 0;
    for (u32 bit = 1; bit <= IN_OCCLUDERS; bit <<= 1)
        if (sets & held & bit) set_of(bit).set_flags(slot, bits, on);
}

// Gathers what the culling code needs in one form: mesh twins give it from plain fields, the other
// cullable twins through CullableTwin's methods. It reads objects and classes, so both must be
// stored for the slot before it is called.
RenderWorld::CullView RenderWorld::view_of(u32 slot) const {
    CullView v;
    v.klass = classes[slot];
    if (v.klass == MeshObject::class_id) {
        const RenderMeshObject &m = *static_cast<const RenderMeshObject *>(objects[slot]);
        v.flags = m.culling_flags;
        v.scene_graph_id = m.scene_graph_id;
        v.node = m.node;
        // A mesh gets the identity as its own pose, so without a usable node its bounds are taken
        // as world coordinates.
        v.own = identity();
        // The six floats are the minimum corner followed by the maximum corner.
        v.min = {m.bounding_volume[0], m.bounding_volume[1], m.bounding_volume[2], 1.0f};
        v.max = {m.bounding_volume[3], m.bounding_volume[4], m.bounding_volume[5], 1.0f};
    } else {
        const CullableTwin &t = *static_cast<const CullableTwin *>(objects[slot]);
        v.flags = t.culling_flags();
        v.scene_graph_id = t.scene_graph_id();
        v.node = t.node();
        v.own = t.own_pose();
        t.bounds(v.min, v.max);
    }
    return v;
}

// Brings the slot's entries in line with a request: sets names the sets to decide on, on those of
// them that should hold an entry. Sets outside the mask are left alone, and a request that already
// holds changes nothing. With held 3, sets 7 and on 5, add is 4 and remove is 2, so held becomes
// 5.
void RenderWorld::enable_entries(const CullView &twin, u32 slot, u32 sets, u32 on) {
    if (cull_entries.size() <= slot) {
        const u32 old = cull_entries.size();
        cull_entries.resize(slot + 1);
        for (u32 i = old; i <= slot; ++i)
            cull_entries[i] = 0;
    }
    u8 &held = cull_entries[slot];
    const u32 add = sets & on & ~u32(held), remove = sets & ~on & held;
    if (!add && !remove) return;
    const CullableRecord record = add ? cull_record(twin, slot, 0) : CullableRecord{};
    // The sets know a graph by its slot, not its id, because apply_record passes the slot to
    // update_poses.
    const u32 graph = slot_by_id_of(twin.scene_graph_id);
    for (u32 bit = 1; bit <= IN_OCCLUDERS; bit <<= 1) {
        // Without a scene graph no node moves the entry.
        if (add & bit)
            set_of(bit).add(record, graph == NO_SLOT ? CullableTwin::NO_NODE : twin.node,
                            graph == NO_SLOT ? 0 : graph);
        if (remove & bit) set_of(bit).remove(slot);
    }
    // These bits must match the sets exactly: a stale bit would make a later call skip an addition
    // or remove an entry that is not there.
    held = u8((held | add) & ~remove);
}

// Handles the records that change culling entries and passes the rest to the twin. Twins with
// CULL_NONE have no entries, so their switches are not applied to the sets.
void RenderWorld::apply_cullable(u32 slot, u32 kind, const void *payload) {
    const CullView twin = view_of(slot);
    const u32 flags = twin.flags;
    const bool mesh = twin.klass == MeshObject::class_id;
    const bool lod = twin.klass == class_of(RENDER_CLASS_LOD_OBJECT);
    const bool terrain = twin.klass == class_of(RENDER_CLASS_TERRAIN_OBJECT);
    // Culling on (value bit 0 set) clears the never-culled bits; off sets them.
    if ((mesh && kind == MeshObject::SET_CULLING) || (lod && kind == LODObject::SET_CULLING)) {
        if (flags & CullableTwin::CULL_NONE) return;
        // A mesh is switched by bit 0 and a LOD object by the whole value, so a value of 2 turns
        // culling off for a mesh but on for a LOD object. Setting 0x06 turns flag byte 1 into 7,
        // as cull_record gives twins that are never culled.
        const u32 value = mesh ? load_record<MeshCullingRecord>(payload).enabled
                               : load_record<LodSwitchRecord>(payload).value;
        set_entry_flags(slot, IN_DEFAULT | IN_SHADOW | IN_STATIC | IN_DYNAMIC, 0x06,
                        mesh ? (value & 1) == 0 : value == 0);
        return;
    }
    if (mesh && kind == MeshObject::SET_SSM_VISIBILITY) {
        if (flags & CullableTwin::CULL_NONE) return;
        // This is the bit cull_record sets for static casters. Only the default and shadow sets
        // are changed; entries in the static and dynamic sets keep theirs.
        set_entry_flags(slot, IN_DEFAULT | IN_SHADOW, 0x20,
                        load_record<MeshSsmVisibilityRecord>(payload).value != 0);
        return;
    }
    // Visibility per set: bit 0 the default context, bit 1 shadows, bit 2 occluders.
    if ((mesh && kind == MeshObject::SET_VISIBILITY) || (lod && kind == LODObject::SET_VISIBILITY) ||
        (terrain && kind == TerrainObject::SET_VISIBILITY)) {
        if (!(flags & CullableTwin::CULL_NONE)) {
            // The terrain's record ends at its byte.
            const u32 byte = mesh ? load_record<MeshVisibilityRecord>(payload).visibility_flags
                             : terrain
                                 ? load_unaligned<u8>(payload, offsetof(TerrainVisibilityRecord, visibility))
                                 : load_record<LodSwitchRecord>(payload).value;
            const bool stat = terrain || (flags & CullableTwin::CULL_STATIC_SHADOW);
            // The twin's flags decide which sets it may be in, the byte which of those it is in
            // now. A static caster that is also in the default set has sets 7; a byte of 2 gives
            // on 6, so it leaves the default set and still casts shadows. A bit for a set the
            // flags do not allow is ignored.
            u32 sets = 0, on = 0;
            if (flags & CullableTwin::CULL_DEFAULT) {
                sets |= IN_DEFAULT;
                on |= (byte & 1) ? u32(IN_DEFAULT) : 0u;
            }
            if (flags & CullableTwin::CULL_SHADOW_CASTER) {
                // A caster has one entry in the set of all casters and one in either the static or
                // the dynamic set, and they come and go together.
                const u32 caster = IN_SHADOW | (stat ? IN_STATIC : IN_DYNAMIC);
                sets |= caster;
                on |= (byte & 2) ? caster : 0u;
            }
            if (!terrain && (flags & CullableTwin::CULL_OCCLUDER)) {
                sets |= IN_OCCLUDERS;
                on |= (byte & 4) ? u32(IN_OCCLUDERS) : 0u;
            }
            enable_entries(twin, slot, sets, on);
        }
        // The mesh twin is also handed the record, even with CULL_NONE. For LOD objects and
        // terrain the entries are the only thing changed.
        if (mesh)
            RenderMeshObject::apply_record(*static_cast<RenderMeshObject *>(objects[slot]), *this, kind,
                                           payload);
        return;
    }
    if (mesh)
        RenderMeshObject::apply_record(*static_cast<RenderMeshObject *>(objects[slot]), *this, kind, payload);
    else
        static_cast<RenderObject *>(objects[slot])->apply(kind, payload);
}

// Builds the entry from the twin as it is now. The world matrix comes from the scene graph node
// when the graph is alive and the node lies within it, else from the twin's own pose.
CullableRecord RenderWorld::cull_record(const CullView &twin, u32 slot, u32 occlusion_index) const {
    CullableRecord r = {};
    const u32 flags = twin.flags;
    const RenderSceneGraph *sg = scene_graph_by_id(twin.scene_graph_id);
    if (twin.node != CullableTwin::NO_NODE && sg && twin.node < sg->world.size())
        r.world = sg->world[twin.node];
    else
        r.world = twin.own;
    r.local_min = twin.min;
    r.local_max = twin.max;
    // A w of 1 makes the corners points, so a transform's translation applies to them.
    r.local_min.w = r.local_max.w = 1.0f;
    r.handle = slot;
    r.occlusion_id = occlusion_index;
    // Bits 0x06 mark an entry as never culled; the higher bits repeat what the twin takes part in.
    // A culled static caster in the default set gets 1 + 0x08 + 0x10 + 0x20 = 0x39.
    u32 byte = (flags & CullableTwin::CULL_NEVER) ? 7 : 1;
    if (flags & CullableTwin::CULL_DEFAULT) byte |= 0x08;
    if (flags & CullableTwin::CULL_SHADOW_CASTER) byte |= 0x10;
    // An occlusion index other than 0 sets the bit too, even for a twin that is not a static
    // caster.
    if (occlusion_index || (flags & CullableTwin::CULL_STATIC_SHADOW)) byte |= 0x20;
    r.class_word = (twin.klass & 0xFFFFFF) | (byte << 24);
    return r;
}

// Puts a new twin in a slot, resolves the ids it refers to and adds it to the lists its class
// needs. The world owns the twin from here on: free_twin deletes it with the world's allocator, so
// it must have been allocated there. References are looked up now, so a scene graph must have been
// created before the objects that use it.
void RenderWorld::create(const void *payload, RenderResourceContext *context) {
    RenderWorldRecord rec;
    memcpy(&rec, payload, sizeof rec);
    void *twin = reinterpret_cast<void *>(rec.twin);
    const u32 klass = rec.class_id;

    u32 slot;
    // The slot freed last is reused first. Otherwise objects and classes grow by one together,
    // since a slot must index both; the new slot counts as free until its class is stored.
    if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
    } else {
        slot = objects.size();
        if (slot + 1 > objects.capacity()) {
            objects.set_capacity(grown(objects.capacity(), slot + 1));
            classes.set_capacity(grown(classes.capacity(), slot + 1));
        }
        objects.push_back(nullptr);
        classes.push_back(FREE_SLOT);
    }

    if (klass == class_of(RENDER_CLASS_MESH_OBJECT) || klass == class_of(RENDER_CLASS_LOD_OBJECT) ||
        klass == class_of(RENDER_CLASS_TERRAIN_OBJECT)) {
        if (klass == MeshObject::class_id) {
            RenderMeshObject &m = *static_cast<RenderMeshObject *>(twin);
            // Null when the graph is not alive, in which case the culling entry falls back to the
            // mesh's own pose.
            m.scene_graph = scene_graph_by_id(m.scene_graph_id);
            RenderMeshObject::resolve(m, *this);
        } else {
            static_cast<CullableTwin *>(twin)->resolve(*this);
        }
        if (context) static_cast<RenderObject *>(twin)->allocate_resources(*context);
        // The view reads the twin through its slot: it is stored before the entries are made.
        objects[slot] = twin;
        classes[slot] = klass;
        const CullView t = view_of(slot);
        const u32 flags = t.flags;
        if (!(flags & CullableTwin::CULL_NONE)) {
            // Terrain is always a static caster and never an occluder.
            const bool terrain = klass == class_of(RENDER_CLASS_TERRAIN_OBJECT);
            const bool stat = terrain || (flags & CullableTwin::CULL_STATIC_SHADOW);
            u32 sets = 0;
            if (flags & CullableTwin::CULL_DEFAULT) sets |= IN_DEFAULT;
            if (flags & CullableTwin::CULL_SHADOW_CASTER) sets |= IN_SHADOW | (stat ? IN_STATIC : IN_DYNAMIC);
            if (!terrain && (flags & CullableTwin::CULL_OCCLUDER)) sets |= IN_OCCLUDERS;
            // Asking for the same sets in both masks adds an entry to each. A reused slot starts
            // without any, because destroy removed those of its last owner.
            enable_entries(t, slot, sets, sets);
        }
    } else if (klass == class_of(RENDER_CLASS_CAMERA)) {
        RenderCamera &c = *static_cast<RenderCamera *>(twin);
        c.scene_graph = scene_graph_by_id(c.scene_graph_id);
    } else if (klass == class_of(RENDER_CLASS_LIGHT)) {
        RenderLight &l = *static_cast<RenderLight *>(twin);
        l.scene_graph = scene_graph_by_id(l.scene_graph_id);
        l.resolve_material(*this);
        CullableRecord r = {};
        Light::bounding_box(r.local_min, r.local_max, l.state);
        const RenderSceneGraph *sg = static_cast<const RenderSceneGraph *>(l.scene_graph);
        r.world = sg && l.node < sg->world.size() ? sg->world[l.node] : identity();
        r.handle = slot;
        r.occlusion_id = l.occlusion_id;
        // A directional light gets flag byte 7 and is never culled; other types get 1 and are
        // tested against their box.
        r.class_word = (klass & 0xFFFFFF) | ((l.state.type == LightState::DIRECTIONAL ? 7u : 1u) << 24);
        // As with other cullables, a light without a live graph is added with no node, so pose
        // updates do not move it.
        const u32 graph = slot_by_id_of(l.scene_graph_id);
        lights.add(r, graph == NO_SLOT ? CullableTwin::NO_NODE : l.node, graph == NO_SLOT ? 0 : graph);
    } else if (klass == class_of(RENDER_CLASS_VIEWPORT)) {
        if (context) static_cast<RenderObject *>(twin)->allocate_resources(*context);
    } else if (klass == class_of(RENDER_CLASS_SHADING_ENVIRONMENT)) {
        static_cast<RenderShadingEnvironment *>(twin)->resolve_materials(*this);
    } else if (klass == class_of(RENDER_CLASS_CALLBACK_OBJECT)) {
        // Stored early because create_callback_object may ask view_of for this slot.
        objects[slot] = twin;
        classes[slot] = klass;
        create_callback_object(*static_cast<RenderCallbackObject *>(twin), slot, context);
    } else if (klass == class_of(RENDER_CLASS_GUI)) {
        if (context) static_cast<RenderObject *>(twin)->allocate_resources(*context);
        // GUIs are never culled; a world GUI that casts shadows is drawn by every shadow view too.
        const CullableRecord r = unculled_record(slot, klass);
        unculled.push_back(r);
        if (static_cast<RenderGui *>(twin)->settings.shadow_caster) unculled_shadow_casters.push_back(r);
    } else if (klass == class_of(RENDER_CLASS_LINE_OBJECT)) {
        if (context) static_cast<RenderObject *>(twin)->allocate_resources(*context);
        // Lines are never culled: every view draws them.
        unculled.push_back(unculled_record(slot, klass));
    } else if (klass == class_of(RENDER_CLASS_PARTICLE_WORLD)) {
        // The world keeps one current particle world: a later one takes its place here, and
        // destroy clears the pointer only for the twin it still names.
        particle_world = static_cast<RenderParticleWorld *>(twin);
        particle_world->set_render_world(static_cast<RenderWorldServices *>(this));
        if (!particle_world->job_manager) particle_world->job_manager = job_manager;
    }

    objects[slot] = twin;
    classes[slot] = klass;
    // Ids may arrive with gaps. If the table has 4 entries and id 7 comes, it grows to 8, with 4
    // to 7 set to NO_SLOT before 7 gets its slot.
    if (rec.target_id >= slot_by_id.size()) {
        const u32 old = slot_by_id.size();
        if (rec.target_id + 1 > slot_by_id.capacity())
            slot_by_id.set_capacity(grown(slot_by_id.capacity(), rec.target_id + 1));
        slot_by_id.resize(rec.target_id + 1);
        for (u32 i = old; i < slot_by_id.size(); ++i)
            slot_by_id[i] = NO_SLOT;
    }
    // Written last, so the object cannot be found by its id while it is still being set up.
    slot_by_id[rec.target_id] = slot;
}

// Undoes create for one id: the twin's resources and entries go first, while it can still be read,
// then the twin, then its id and slot. An unknown id is logged and changes nothing.
void RenderWorld::destroy(u32 id, RenderResourceContext *context) {
    const u32 slot = slot_by_id_of(id);
    if (slot == NO_SLOT) {
        char text[128];
        snprintf(text, sizeof text, "Destroy record names object %u, which has no live twin", id);
        logging::log(LOG_ERROR, WORLD_CHANNEL, text);
        return;
    }
    void *twin = objects[slot];
    const u32 klass = classes[slot];
    if (klass == class_of(RENDER_CLASS_MESH_OBJECT) || klass == class_of(RENDER_CLASS_LOD_OBJECT) ||
        klass == class_of(RENDER_CLASS_TERRAIN_OBJECT)) {
        if (context && klass != class_of(RENDER_CLASS_LOD_OBJECT))
            static_cast<RenderObject *>(twin)->deallocate_resources(*context);
        // With no set wanted, this removes whatever entries are held. Naming all five sets is fine
        // for any twin, because those not held are skipped. It must run before free_twin, as
        // view_of reads the twin.
        enable_entries(view_of(slot), slot, IN_DEFAULT | IN_SHADOW | IN_STATIC | IN_DYNAMIC | IN_OCCLUDERS,
                       0);
    } else if (klass == class_of(RENDER_CLASS_LIGHT)) {
        lights.remove(slot);
    } else if (klass == class_of(RENDER_CLASS_VIEWPORT)) {
        if (context) static_cast<RenderObject *>(twin)->deallocate_resources(*context);
    } else if (klass == class_of(RENDER_CLASS_LINE_OBJECT)) {
        if (context) static_cast<RenderObject *>(twin)->deallocate_resources(*context);
        remove_unculled(unculled, slot);
    } else if (klass == class_of(RENDER_CLASS_GUI)) {
        if (context) static_cast<RenderObject *>(twin)->deallocate_resources(*context);
        remove_unculled(unculled, slot);
        remove_unculled(unculled_shadow_casters, slot);
    } else if (klass == class_of(RENDER_CLASS_CALLBACK_OBJECT)) {
        destroy_callback_object(*static_cast<RenderCallbackObject *>(twin), slot, context);
    } else if (klass == class_of(RENDER_CLASS_PARTICLE_WORLD)) {
        static_cast<RenderParticleWorld *>(twin)->release_render_resources(context);
        if (particle_world == twin) particle_world = nullptr;
    } else if (klass == RenderSceneGraph::class_id && particle_world) {
        // The particle world may have been given this twin's address by apply_particle_record, so
        // it is told before the twin is freed.
        particle_world->scene_graph_destroyed(static_cast<RenderSceneGraph *>(twin));
    }
    free_twin(klass, twin);
    if (proxy) proxy->release_id(id);
    // The slot is cleared before it goes on the free list. changed_scene_graphs may still name it,
    // which is why store_previous_poses checks the class again.
    objects[slot] = nullptr;
    classes[slot] = FREE_SLOT;
    slot_by_id[id] = NO_SLOT;
    free_slots.push_back(slot);
}

// Runs the object's optional callbacks in order: resources, attachment to the world, then the
// culling information that decides where it is listed. The order matters to the object's code,
// which may rely on its resources when it is attached.
void RenderWorld::create_callback_object(RenderCallbackObject &c, u32 slot, RenderResourceContext *context) {
    if (c.block.create_resources) c.block.create_resources(c.user, context);
    if (c.block.attach) c.block.attach(c.user, *this);
    if (c.block.view_render) callback_objects.push_back(&c);
    // An object without a culling_info callback gets no entries; it can still be drawn through
    // callback_objects if it has view_render.
    c.flags = CullableTwin::CULL_NONE;
    if (c.block.culling_info) {
        c.block.culling_info(c.user, c.info);
        c.flags = c.info.flags;
    }
    if (c.flags & CullableTwin::CULL_NONE) return;
    // Objects that are never culled go into the plain lists and get no set entries, so their
    // CULL_DEFAULT and CULL_OCCLUDER bits are not consulted.
    if (c.flags & CullableTwin::CULL_NEVER) {
        const CullableRecord r = unculled_record(slot, c.object_class);
        unculled.push_back(r);
        if (c.flags & CullableTwin::CULL_SHADOW_CASTER) unculled_shadow_casters.push_back(r);
        return;
    }
    u32 sets = 0;
    if (c.flags & CullableTwin::CULL_DEFAULT) sets |= IN_DEFAULT;
    // A callback object always counts as a dynamic caster; its CULL_STATIC_SHADOW bit does not
    // move it to the static set.
    if (c.flags & CullableTwin::CULL_SHADOW_CASTER) sets |= IN_SHADOW | IN_DYNAMIC;
    if (c.flags & CullableTwin::CULL_OCCLUDER) sets |= IN_OCCLUDERS;
    enable_entries(view_of(slot), slot, sets, sets);
}

// Takes the object out of the lists its flags put it in, so the flags must not change after
// creation. If both CULL_NEVER and CULL_NONE are set, creation listed nothing and the searches
// here find nothing.
void RenderWorld::destroy_callback_object(RenderCallbackObject &c, u32 slot, RenderResourceContext *context) {
    if (c.flags & CullableTwin::CULL_NEVER) {
        remove_unculled(unculled, slot);
        if (c.flags & CullableTwin::CULL_SHADOW_CASTER) remove_unculled(unculled_shadow_casters, slot);
    } else if (!(c.flags & CullableTwin::CULL_NONE)) {
        enable_entries(view_of(slot), slot, IN_DEFAULT | IN_SHADOW | IN_STATIC | IN_DYNAMIC | IN_OCCLUDERS,
                       0);
    }
    for (u32 i = 0; i < callback_objects.size(); ++i)
        if (callback_objects[i] == &c) {
            // Later objects move down one place, so callback_objects keeps its order of creation,
            // unlike the unculled lists.
            for (u32 j = i; j + 1 < callback_objects.size(); ++j)
                callback_objects[j] = callback_objects[j + 1];
            callback_objects.pop_back();
            break;
        }
    release_callback_object(c, context);
}

// Device resources are released before the user data that knows them is destroyed. The user data
// is freed with the world's allocator, and the pointer is cleared because the twin outlives it for
// a moment. Both destroy and shutdown_render_thread end callback objects this way.
void RenderWorld::release_callback_object(RenderCallbackObject &c, RenderResourceContext *context) {
    if (c.block.release_resources) c.block.release_resources(c.user, context);
    if (c.block.destroy) c.block.destroy(c.user, allocator);
    c.user = nullptr;
}

// Twins are stored as void pointers, so the class picks the type to delete. Scene graphs are
// handled apart from the classes deleted through RenderObject; a wrong cast would run the wrong
// destructor.
void RenderWorld::free_twin(u32 klass, void *twin) {
    if (!twin) return;
    if (klass == RenderSceneGraph::class_id)
        make_delete(allocator, static_cast<RenderSceneGraph *>(twin));
    else
        make_delete(allocator, static_cast<RenderObject *>(twin));
}

// Makes the debug lines once; a further call returns early until shutdown_render_thread has
// removed them.
void RenderWorld::init_render_thread(RenderResourceContext *context) {
    if (debug_lines) return;
    debug_lines = make_new<RenderWorldDebugLines>(allocator, allocator, shaders);
    if (context) debug_lines->allocate_resources(*context);
}

// Releases and frees every live twin. The context may be null, as from the destructor; device
// resources are then not released through one. A second call finds only free slots. slot_by_id is
// left as it is, since slot_by_id_of already treats a free slot as no object.
void RenderWorld::shutdown_render_thread(RenderResourceContext *context) {
    for (u32 slot = 0; slot < objects.size(); ++slot) {
        if (classes[slot] == FREE_SLOT) continue;
        if (classes[slot] == class_of(RENDER_CLASS_CALLBACK_OBJECT))
            release_callback_object(*static_cast<RenderCallbackObject *>(objects[slot]), context);
        else if (classes[slot] != RenderSceneGraph::class_id && context)
            static_cast<RenderObject *>(objects[slot])->deallocate_resources(*context);
        free_twin(classes[slot], objects[slot]);
        objects[slot] = nullptr;
        classes[slot] = FREE_SLOT;
    }
    // From here on these would name freed twins, so they are emptied along with the slots.
    particle_world = nullptr;
    unculled.clear();
    unculled_shadow_casters.clear();
    callback_objects.clear();
    if (debug_lines) {
        if (context) debug_lines->deallocate_resources(*context);
        make_delete(allocator, debug_lines);
        debug_lines = nullptr;
    }
}

// Copies current node poses to previous_world for the graphs noted since the last call, so the two
// match until the next pose record. Graphs that did not change are not copied again.
void RenderWorld::store_previous_poses() {
    for (u32 slot : changed_scene_graphs) {
        // The slot may have been freed or given to another class since it was noted.
        if (slot >= objects.size() || classes[slot] != RenderSceneGraph::class_id) continue;
        RenderSceneGraph &graph = *static_cast<RenderSceneGraph *>(objects[slot]);
        graph.previous_world.resize(graph.world.size());
        // An empty graph may have no data pointer, which memcpy must not be given even for 0
        // bytes.
        if (graph.world.size())
            memcpy(static_cast<void *>(graph.previous_world.data()), graph.world.data(),
                   u64(graph.world.size()) * sizeof(Matrix4x4));
    }
    changed_scene_graphs.clear();
}

void RenderWorld::update_guis(RenderResourceContext *context) {
    for (u32 slot = 0; slot < objects.size(); ++slot)
        if (classes[slot] == class_of(RENDER_CLASS_GUI))
            static_cast<RenderGui *>(objects[slot])->update(context);
}

void RenderWorld::reload_shaders(ShaderManager *shader_manager) {
    // Stored first because later material records resolve their shaders through this member, not
    // just the twins refreshed below.
    shaders = shader_manager;
    for (u32 slot = 0; slot < objects.size(); ++slot)
        if (classes[slot] == class_of(RENDER_CLASS_MATERIAL))
            RenderMaterial::refresh_shader(*static_cast<RenderMaterial *>(objects[slot]), shaders);
        else if (classes[slot] == class_of(RENDER_CLASS_LINE_OBJECT))
            static_cast<RenderLineObject *>(objects[slot])->lines.reload_shader(shaders);
        else if (classes[slot] == class_of(RENDER_CLASS_GUI))
            static_cast<RenderGui *>(objects[slot])->resolve_shaders(shaders);
    if (debug_lines) debug_lines->reload_shaders(shaders);
    if (particle_world) particle_world->refresh_shaders(shaders);
}

RenderShadingEnvironment *RenderWorld::shading_environment_by_id(u32 id) const {
    const u32 slot = slot_by_id_of(id);
    return slot != NO_SLOT && classes[slot] == class_of(RENDER_CLASS_SHADING_ENVIRONMENT)
               ? static_cast<RenderShadingEnvironment *>(objects[slot])
               : nullptr;
}

// An id that now belongs to another class gives null, so the cast is only made on a scene graph.
RenderSceneGraph *RenderWorld::scene_graph_by_id(u32 id) const {
    const u32 slot = slot_by_id_of(id);
    return slot != NO_SLOT && classes[slot] == RenderSceneGraph::class_id
               ? static_cast<RenderSceneGraph *>(objects[slot])
               : nullptr;
}

// Does not check the class: the caller must know the type behind the id before casting.
void *RenderWorld::object_by_id(u32 id) const {
    const u32 slot = slot_by_id_of(id);
    return slot == NO_SLOT ? nullptr : objects[slot];
}

// Gives NO_SLOT for an id past the table and for an entry whose slot is out of range or free, so
// callers need just one test.
u32 RenderWorld::slot_by_id_of(u32 id) const {
    if (id >= slot_by_id.size()) return NO_SLOT;
    const u32 slot = slot_by_id[id];
    if (slot >= classes.size() || classes[slot] == FREE_SLOT) return NO_SLOT;
    return slot;
}

// The pose of a mesh, LOD object or terrain, chosen by the same rule as in cull_record. Other
// classes, lights included, give the identity. The slot must be valid, as it is not checked.
Matrix4x4 RenderWorld::node_pose(u32 slot) const {
    const u32 klass = classes[slot];
    if (klass == class_of(RENDER_CLASS_MESH_OBJECT) || klass == class_of(RENDER_CLASS_LOD_OBJECT) ||
        klass == class_of(RENDER_CLASS_TERRAIN_OBJECT)) {
        const CullView t = view_of(slot);
        const RenderSceneGraph *sg = scene_graph_by_id(t.scene_graph_id);
        if (t.node != CullableTwin::NO_NODE && sg && t.node < sg->world.size()) return sg->world[t.node];
        return t.own;
    }
    return identity();
}

// light_index is the light's slot in the world, the handle create put in its record. Changes the
// local box where the light is stored: culled lights keep each component in a column of its own,
// unculled ones keep whole records.
void RenderWorld::set_light_bounds(u32 light_index, const Vector4 &min, const Vector4 &max) {
    if (light_index >= lights.slots.size()) return;
    const CullableSlot &s = lights.slot(light_index);
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    if (s.culled) {
        for (u32 a = 0; a < 3; ++a) {
            // Relies on the X, Y and Z columns being numbered in a row, so that adding 0, 1 or 2
            // picks the axis.
            lights.column(CullableObjects::LOCAL_MIN_X + a)[s.index] = lo[a];
            lights.column(CullableObjects::LOCAL_MAX_X + a)[s.index] = hi[a];
        }
        // The sphere and the world bounds are derived from the local box, and culling would go on
        // using the old ones if they were not computed again.
        lights.compute_bounding_sphere(s.index);
        lights.compute_world_bounds(s.index);
    } else {
        lights.unculled[s.index].local_min = {min.x, min.y, min.z, 1.0f};
        lights.unculled[s.index].local_max = {max.x, max.y, max.z, 1.0f};
    }
}

// A mark of 7 sets the two never-culled bits and any other mark clears them, the same bits that
// part flag byte 7 from 1 in create.
void RenderWorld::mark_light(u32 light_index, u32 mark) {
    if (light_index >= lights.slots.size()) return;
    lights.set_flags(light_index, 0x06, mark == 7);
}

} // namespace tarrowen
