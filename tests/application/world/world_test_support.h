#pragma once

#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/tag_component.h"
#include "application/flow/flow_nodes.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_reader.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_event_records.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"
#include "game_data/unit_writer.h"
#include "support/archive_over.h"
#include "game_data/flow_writer.h"
#include "support/test_allocator.h"
#include "support/test_render_interface.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

// Shapes that simulate and take queries.
struct PlainShapeFlags : ActorShapeFlags {
    bool is_trigger(u32) const override { return false; }
    bool is_simulation_enabled(u32) const override { return true; }
    bool is_scene_query_enabled(u32) const override { return true; }
    bool solves_contacts(u32) const override { return true; }
};

// What the units' Flow fired, in order. Test flows (`recording_flow`) route every event to a log
// node that notes the event id, or for physics the event node's entry and the record handed to it.
struct FlowLog {
    struct Fired {
        Unit *unit;
        u32 index; // event id, or node | port << 16
        flow::FlowContext context;
        std::vector<u8> record;
        u32 slot; // the event node's unit slot when it fired
    };
    std::vector<Fired> unit_events, physics;
    size_t record_size = 80; // bytes of a physics record to keep (a contact)
    std::vector<u8> pending_record;
    void (*on_event)(Unit *unit, u32 event) = nullptr; // after each noted event
};
inline FlowLog flow_log;

enum : u32 {
    LOG_NODE_TYPE = 221, // a type without a node record of its own
    PHYSICS_EVENT_TYPE = 12,
    PHYSICS_NODE_COUNT = 3, // physics entries name nodes 0-2 ...
    PHYSICS_PORTS = 10,     // ... and ports 0-9
    EVENT_SLOT = 32,
};

// A unit flow whose event nodes note the life-cycle events, the ids given and every physics entry.
inline FlowWriter recording_flow(std::vector<u32> ids = {}) {
    ids.insert(ids.end(), {UNIT_SPAWNED_EVENT, UNIT_UNSPAWNED_EVENT, UNIT_TRANSFORM_CHANGED_EVENT});
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    FlowWriter w;
    for (u32 n = 0; n < PHYSICS_NODE_COUNT; ++n) {
        std::vector<u32> d{EVENT_SLOT};
        for (u32 k = 0; k < PHYSICS_PORTS; ++k)
            FlowWriter::append_lists(d, {{FlowWriter::entry(PHYSICS_NODE_COUNT + n, k)}});
        w.add_node(PHYSICS_EVENT_TYPE, d);
    }
    for (u32 n = 0; n < PHYSICS_NODE_COUNT; ++n)
        w.add_node(LOG_NODE_TYPE, {n, 1});
    for (u32 id : ids) {
        const u32 log = w.add_node(LOG_NODE_TYPE, {id, 0});
        const u32 event = w.add_node(7, {EVENT_SLOT, 1, log});
        w.events.push_back({id, event});
    }
    return w;
}

// A flow whose entry i (i < n) fires an event node that notes i.
inline FlowWriter numbered_flow(u32 n) {
    FlowWriter w;
    for (u32 i = 0; i < n; ++i)
        w.add_node(7, {EVENT_SLOT, 1, n + i});
    for (u32 i = 0; i < n; ++i)
        w.add_node(LOG_NODE_TYPE, {i, 0});
    return w;
}

inline void note_flow_event(flow::FlowContext *context, const u32 *data, u32 entry) {
    u32 slot;
    memcpy(&slot, context->instance + EVENT_SLOT, 4);
    if (data[1]) {
        flow_log.physics.push_back(
            {context->unit, data[0] | (entry & 0xFFFF0000u), *context, flow_log.pending_record, slot});
        return;
    }
    flow_log.unit_events.push_back({context->unit, data[0], *context, {}, slot});
    if (flow_log.on_event) flow_log.on_event(context->unit, data[0]);
}

inline void keep_physics_record(flow::FlowContext *, const flow::FlowNode *, u32, const void *record) {
    const u8 *b = static_cast<const u8 *>(record);
    flow_log.pending_record.assign(b, b + flow_log.record_size);
}

// A compiled scene graph of n root nodes with identity transforms.
inline std::vector<u8> identity_graph(u32 n) {
    const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}; // rotation, position, scale
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Bytes b;
    b.u32s({n});
    for (u32 i = 0; i < n; ++i)
        b.raw(local, sizeof local);
    for (u32 i = 0; i < n; ++i)
        b.raw(world, sizeof world);
    for (u32 i = 0; i < n; ++i)
        b.u16s({u16(SCENE_GRAPH_ROOT), 0});
    for (u32 i = 0; i < n; ++i)
        b.u32s({1000 + i});
    return b.data;
}

// The line counts of this frame's line records for the drawer's object of the id.
inline std::vector<u32> line_counts_sent(StateReflectionStream &stream, const LineObjectDrawer &drawer,
                                         u32 id) {
    std::vector<u32> counts;
    CommandStream &s = stream.update_stream(0);
    s.read_position = 0;
    CommandRecord r;
    while (s.next_record(r)) {
        u32 head[5];
        memcpy(head, r.payload, sizeof head);
        const bool lines =
            r.kind == 0 && head[0] == LineObjectDrawer::class_id && r.payload_size == 20 + 28 * head[3];
        if (lines && head[1] == drawer.reference.id && head[2] == id) counts.push_back(head[3]);
    }
    return counts;
}

// A world over real resource, unit-table, render-world and job machinery, with the absent parts
// behind their seams.
class WorldTest : public WithGlobalAllocators {
protected:
    WorldTest() {
        // With rendering off every class id is 0: the line twins get one of their own, so that the
        // render world frees them as what they are.
        render_object_classes::ids[RENDER_CLASS_LINE_OBJECT] = LineObjectDrawer::class_id =
            RENDER_CLASS_LINE_OBJECT;
        // Particle records must read as no other class's, whatever ids earlier tests handed out.
        render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD] = 0x7A11;
        error_context::make_thread_error_context(allocator);
        unit_reference::create_table(allocator);
        resources.register_type("unit");
        resources.register_type("material");
        flow_log = {};
        flow_nodes::NodeTriggerTable[LOG_NODE_TYPE].trigger = note_flow_event;
        flow_nodes::node_handlers.data[PHYSICS_EVENT_TYPE] = keep_physics_record;
        render_world.proxy = &proxy;
        proxy.rendering_enabled = 1;
        proxy.current = render_world.acquire_buffer(0);
    }
    ~WorldTest() override {
        world.reset();
        drop_pending_records();
        render_world.release_buffer(proxy.current);
        render_world.shutdown_render_thread(nullptr);
        render_object_classes::ids[RENDER_CLASS_LINE_OBJECT] = LineObjectDrawer::class_id = saved_line_class;
        render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD] = saved_particle_class;
        jobs.reset();
        pool.reset();
        threads.reset();
        flow_nodes::NodeTriggerTable[LOG_NODE_TYPE] = saved_log_node;
        flow_nodes::node_handlers.data[PHYSICS_EVENT_TYPE] = saved_physics_handler;
        for (auto &r : added) {
            ScopedLock l(resources.lock);
            resources.find_type(r.first.id())->resources.remove(r.second);
        }
        unit_reference::reset_for_tests();
        unit_reference::destroy_table(allocator);
        error_context::shutdown_thread(allocator);
    }

    // Empties the proxy's buffer as if no frame handed it over; the twins made for its creations are
    // kept by the render world, which frees them with itself.
    void drop_pending_records() {
        Array<u32> changed(allocator);
        render_world.apply_stream(proxy.current->create_stream, nullptr, nullptr, changed);
        proxy.current->reset();
    }

    void start_jobs(u32 workers) {
        threads = std::make_unique<ThreadManager>(allocator, "main");
        pool = std::make_unique<ThreadPool>(workers, *threads);
        jobs = std::make_unique<JobManager>(*pool);
    }
    World &make_world(bool physics = true) {
        WorldConfig config = {};
        config.physics_disabled = !physics;
        world = std::make_unique<World>(&resources, jobs.get(), &proxy, nullptr, &physics_system, input,
                                        nullptr, config, entities, &debug_names, &data_components, false);
        return *world;
    }
    PhysxPhysicsWorld &physics() { return *world->physics_world; }
    // A box actor of the unit (or of none) at the pose; the physics world destroys it with itself.
    Actor *make_actor(Unit *unit, u32 actor_flags, const Matrix4x4 &pose, float half_extent = 0.5f) {
        ActorDesc desc(allocator);
        ShapeDesc box;
        memset(static_cast<void *>(&box), 0, sizeof box);
        box.type = SHAPE_BOX;
        box.half_extents[0] = box.half_extents[1] = box.half_extents[2] = half_extent;
        box.material = physics_properties::DEFAULT_MATERIAL;
        box.shape = {0, 1, 1};
        box.local_pose = identity();
        desc.shapes.push_back(box);
        desc.actor.flags = actor_flags;
        const u32 name = 0x1234;
        const IdString64 resource("units/crate");
        PhysxPhysicsWorld &pw = physics();
        Actor *a = pw.create_actor(desc, make_new<PlainShapeFlags>(pw.allocator()), pose, nullptr, unit,
                                   &name, &resource);
        if (a) pw.add_script_actor(a);
        return a;
    }

    void add(const char *type, const char *name, void *data) {
        ScopedLock l(resources.lock);
        resources.find_type(IdString64(type).id())->resources[IdString64(name)] = {data, 1};
        added.push_back({IdString64(type), IdString64(name)});
    }
    // A unit resource read from what the writer holds, with n identity root nodes and, when a
    // flow is given, that Flow and its image.
    UnitResource &unit_resource(const char *name, u32 nodes = 1, const FlowWriter *flow = nullptr,
                                UnitWriter writer = {}) {
        writer.graph = identity_graph(nodes);
        if (flow) {
            writer.flow_data = flow->build();
            writer.flow_instance_data.assign(flow->image.begin(), flow->image.end());
        }
        ArchiveOver in(allocator, writer.write());
        unit_resources.push_back(std::make_unique<UnitResource>(allocator));
        UnitResource &r = *unit_resources.back();
        r.name = IdString64(name);
        unit_resource::read(r, in.archive);
        add("unit", name, &r);
        return r;
    }
    Unit *spawn(const UnitResource &r, const Matrix4x4 &pose = identity()) {
        return world->spawn_unit_from_resource(0, &r, IdString64(), pose);
    }
    static Matrix4x4 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    static Matrix4x4 at(float x, float y, float z) {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
    }

    const u32 saved_line_class = LineObjectDrawer::class_id;
    const u32 saved_particle_class = render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD];
    const flow_nodes::NodeTrigger saved_log_node = flow_nodes::NodeTriggerTable[LOG_NODE_TYPE];
    const flow_nodes::DataHandler saved_physics_handler = flow_nodes::node_handlers.data[PHYSICS_EVENT_TYPE];
    TestAllocator allocator;
    ResourceManager resources{nullptr, nullptr, allocator};
    TestRenderInterface test_render{allocator, false};
    RenderInterface &render_interface = *test_render.render_interface;
    RenderWorld render_world{allocator, nullptr, nullptr, nullptr};
    RenderWorldProxy proxy{allocator, &render_interface, true};
    // The update streams the world wrote into since the buffer was last emptied.
    std::vector<CommandStream *> written_streams() {
        std::vector<CommandStream *> out;
        for (u32 i = 0; i < proxy.current->streams_in_use; ++i)
            if (proxy.current->update_streams[i]->size) out.push_back(proxy.current->update_streams[i]);
        return out;
    }
    PhysicsSdk physics_system{memory_globals::default_allocator(), nullptr, PhysicsSdkParams{}};
    InputManager *input = nullptr; // Flow tests put their own devices into the world's registry
    EntityManager entities{allocator};
    DebugNameComponent debug_names{allocator, entities};
    DataComponentManager data_components{allocator, entities};
    std::unique_ptr<ThreadManager> threads;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    std::deque<std::unique_ptr<UnitResource>> unit_resources;
    std::vector<std::pair<IdString64, IdString64>> added;
    std::unique_ptr<World> world;
};

} // namespace tarrowen::test
