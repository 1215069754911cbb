#pragma once

#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/tag_component.h"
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
#include "support/archive_over.h"
#include "support/flow_writer.h"
#include "support/test_allocator.h"
#include "support/test_render_interface.h"
#include "support/unit_writer.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// Shapes that simulate and take queries.
struct PlainShapeFlags : ActorShapeFlags {
    bool is_trigger(u32) const override { return false; }
    bool is_simulation_enabled(u32) const override { return true; }
    bool is_scene_query_enabled(u32) const override { return true; }
    bool solves_contacts(u32) const override { return true; }
};

// What Flow and the units were asked to fire, in order.
struct FlowLog {
    struct Fired {
        Unit *unit;
        u32 index; // event id, or node << 16 | output
        FlowContext context;
        std::vector<u8> record;
    };
    std::vector<Fired> events, unit_events, outputs, physics;
    size_t record_size = 80; // bytes of a physics record to keep (a contact)
};
inline FlowLog flow_log;

// The compiled Flow graphs of the test resources; a resource's Flow data is its graph's index here.
inline std::vector<const FlowData *> compiled_flows;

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
        error_context::make_thread_error_context(allocator);
        unit_reference::create_table(allocator);
        resources.register_type("unit");
        resources.register_type("material");
        flow_log = {};
        compiled_flows.clear();
        flow_hooks = {[](const FlowContext &c, u32 i) {
                          flow_log.events.push_back({c.unit, i, c, {}});
                      },
                      [](const FlowContext &c, u32 i) {
                          flow_log.outputs.push_back({c.unit, i, c, {}});
                      },
                      nullptr,
                      [](const u8 *data, u32 size) -> const FlowData * {
                          // The fixture's blocks carry the graph's index in their first word.
                          u32 index = 0;
                          if (size < 4) return nullptr;
                          memcpy(&index, data, 4);
                          return index < compiled_flows.size() ? compiled_flows[index] : nullptr;
                      }};
        unit_flow_hooks = {
            [](Unit *u, u32 e) {
                flow_log.unit_events.push_back({u, e, u->flow, {}});
            },
            [](Unit *u, u32 i, const void *r) {
                const u8 *b = static_cast<const u8 *>(r);
                flow_log.physics.push_back({u, i, u->flow, std::vector<u8>(b, b + flow_log.record_size)});
            },
            nullptr};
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
        jobs.reset();
        pool.reset();
        threads.reset();
        flow_hooks = {};
        unit_flow_hooks = {};
        compiled_flows.clear();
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
    // graph is given, Flow with 64 bytes of zeroed instance data.
    UnitResource &unit_resource(const char *name, u32 nodes = 1, const FlowData *flow = nullptr,
                                UnitWriter writer = {}) {
        writer.graph = identity_graph(nodes);
        if (flow) {
            const u32 index = u32(compiled_flows.size());
            compiled_flows.push_back(flow);
            FlowWriter block;
            block.header0 = index;
            writer.flow_data = block.build();
            writer.flow_instance_data.assign(64, 0);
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
