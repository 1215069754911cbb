#pragma once

// A world as the script modules see it: an application that was never started, its script modules
// loaded into a Lua environment, "unit" resources written by the unit writer, and a world made by
// `new_world` (graphics off, no physics unless asked), pushed to Lua as the global `world`. Script
// binding tests are tables of Lua snippets run on it. `ScriptPhysicsTest` gives the world physics.

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/entity/entity_manager.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/load_core_api.h"
#include "application/script/load_lua_api.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_reader.h"
#include "application/world/world.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log_capture.h"
#include "game_data/physics_properties_writer.h"
#include "game_data/unit_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/fake_occl_runtime.h"
#include "support/lua_run.h"
#include "support/test_allocator.h"
#include "support/test_render_interface.h"

#include <algorithm>
#include <deque>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

// A node of a test unit: its name and its parent node (-1: a root).
struct TestNode {
    const char *name;
    int parent = -1;
};

class ScriptWorldTest : public WithGlobalAllocators {
protected:
    ScriptWorldTest() : ScriptWorldTest(false) {}
    explicit ScriptWorldTest(bool physics)
        : arguments(memory_globals::default_allocator()), options(make_options(arguments)),
          application(*options) {
        error_context::make_thread_error_context(allocator);
        application.render_interface = renderer_off.render_interface;
        application.resource_manager = &resources;
        application.entity_manager = make_new<EntityManager>(application.allocator, application.allocator);
        for (const char *type : {"unit", "material", "bones", "lua"})
            resources.register_type(type);
        env = make_new<LuaEnvironment>(allocator, &resources, allocator);
        env->set_error_callback(nullptr, nullptr);
        load_lua_api(*env, &application, script_allocator);
        WorldConfig config;
        config.physics_disabled = !physics;
        if (physics) {
            Allocator &a = memory_globals::default_allocator();
            application.physics = make_new<PhysicsSdk>(a, a, nullptr, PhysicsSdkParams{});
        }
        world = application.new_world(env, config, "main");
        push_userdata(env->L, world, "World");
        lua_setglobal(env->L, "world");
    }
    ~ScriptWorldTest() override {
        luaL_dostring(env->L, "tarrowen.REST.shutdown()"); // the module state is process-wide
        if (world) application.release_world(world);
        if (application.physics) make_delete(memory_globals::default_allocator(), application.physics);
        umbra.reset();
        jobs.reset();
        pool.reset();
        threads.reset();
        lua_close(env->L);
        make_delete(allocator, env);
        physics_world_script::shutdown();
        unload_core_api();
        script_interface_application::clear();
        physics_script_globals::application = nullptr;
        physics_script_globals::script_allocator = nullptr;
        for (void *object : objects)
            allocator.deallocate(object);
        for (auto &r : added) {
            ScopedLock l(resources.lock);
            resources.find_type(r.first.id())->resources.remove(r.second);
        }
        make_delete(application.allocator, application.entity_manager);
        application.resource_manager = nullptr;
        application.render_interface = nullptr;
        application.allocator.deallocate(application.settings);
        make_delete(memory_globals::default_allocator(), options);
        float_check_guard = 0;
        error_context::shutdown_thread(allocator);
    }

    static ApplicationOptions *make_options(Array<DynamicString> &arguments) {
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        return make_new<ApplicationOptions>(memory_globals::default_allocator(), arguments);
    }

    // "" when the chunk runs, else its error text.
    std::string run(const std::string &code) { return run_chunk(*env, code.c_str()); }
    // The chunk's one result as `tostring` writes it, or "error: " and the error text.
    std::string eval(const std::string &code) { return run_chunk_for_text(*env, code.c_str()); }

    // Runs what must end the process with an assertion: its report (message and details). The exit
    // hook throws; where a Lua call is in between, the Lua runtime's protected call catches the
    // throw as a foreign error and the run ends with a Lua error instead, after the report was written.
    template <typename F> CrashCapture::Report fatal(F &&f) {
        CrashCapture crash;
        try {
            f();
        } catch (const ProcessExit &) {
        }
        const int out_of_memory = memory_globals::out_of_memory_count;
        error_handler::reset_for_tests();
        memory_globals::out_of_memory_count = out_of_memory;
        lua_settop(env->L, 0);
        EXPECT_EQ(crash.reports.size(), 1u) << "expected one fatal error";
        return crash.reports.empty() ? CrashCapture::Report{} : crash.reports.front();
    }
    CrashCapture::Report fatal_of(const std::string &code) {
        return fatal([&] { run(code); });
    }
    void expect_fatal(const std::string &code, const std::string &message, const std::string &expression) {
        const CrashCapture::Report report = fatal_of(code);
        EXPECT_EQ(report.message, message) << code;
        EXPECT_NE(report.details.find("Assertion failed `" + expression + "`"), std::string::npos)
            << code << "\n"
            << report.details;
    }

    // The texts logged on the channel at any level, without time stamp, level label and line end;
    // with `labelled`, each keeps its level label ("warning:", "error:") in front.
    std::vector<std::string> lines(const char *channel, bool labelled = false) const {
        std::vector<std::string> out;
        const std::string prefix = std::string("[") + channel + "] ";
        for (const std::string &w : log.writes) {
            const std::string line = without_time_stamp(w);
            const size_t at = line.find(prefix);
            if (at == std::string::npos || line.substr(0, at).find('[') != std::string::npos) continue;
            const std::string text = line.substr(at + prefix.size(), line.size() - at - prefix.size() - 1);
            const std::string label = line.substr(0, at);
            out.push_back(labelled ? label.substr(0, label.find(':') + 1) + " " + text : text);
        }
        return out;
    }

    // A unit resource of the given nodes, each at the identity in its parent's space, with what else
    // the writer holds.
    const UnitResource &add_unit(const char *name, const std::vector<TestNode> &nodes = {{"root"}},
                                 UnitWriter writer = {}) {
        const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
        const float world_pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        game_data::Bytes b;
        b.u32s({u32(nodes.size())});
        for (size_t i = 0; i < nodes.size(); ++i)
            b.raw(local, sizeof local);
        for (size_t i = 0; i < nodes.size(); ++i)
            b.raw(world_pose, sizeof world_pose);
        for (const TestNode &n : nodes)
            b.u16s(
                {u16(n.parent < 0 ? SCENE_GRAPH_ROOT : SCENE_GRAPH_CHILD), u16(n.parent < 0 ? 0 : n.parent)});
        for (const TestNode &n : nodes)
            b.u32s({IdString32(n.name).id()});
        writer.graph = b.data;
        ArchiveOver in(allocator, writer.write());
        unit_resources.push_back(std::make_unique<UnitResource>(allocator));
        UnitResource &r = *unit_resources.back();
        r.name = IdString64(name);
        unit_resource::read(r, in.archive);
        add_resource("unit", name, &r);
        return r;
    }
    void add_resource(const char *type, const char *name, void *data) {
        ScopedLock l(resources.lock);
        resources.find_type(IdString64(type).id())->resources[IdString64(name)] = {data, 1};
        added.push_back({IdString64(type), IdString64(name)});
    }

    UnitReference spawn(const char *name, const Matrix4x4 &pose = identity(), u64 level_name = 0) {
        return world->spawn_unit(0, IdString64(name), IdString64(), pose, 0, nullptr, true, level_name)
            ->reference;
    }
    static Unit &unit(UnitReference reference) { return *unit_reference::dereference(reference); }
    // Pushes the unit to Lua as the global of that name.
    void set_unit(const char *global, UnitReference reference) {
        push_unit(env->L, reference);
        lua_setglobal(env->L, global);
    }

    // One frame: the world's scene update, then the temporary values go stale.
    void next_frame(float dt = 1.0f / 30.0f) {
        world->update_scene(dt, 0.0f, {nullptr, nullptr});
        env->clear_temp_variables();
    }

    // Pushes a handle of a stand-in object of that type, for calls that must refuse it by type.
    void push_stand_in(const char *type) {
        void *object = allocator.allocate(16, 16).pointer;
        memset(object, 0, 16);
        objects.push_back(object);
        push_script_object(env->L, object, type);
    }

    // Occlusion culling for the world, over a kit without a tome unless the test gives it one.
    UmbraCuller &give_umbra() {
        threads = std::make_unique<ThreadManager>(allocator, "main");
        pool = std::make_unique<ThreadPool>(1, *threads);
        jobs = std::make_unique<JobManager>(*pool);
        umbra = std::make_unique<UmbraCuller>(*jobs, CullingSettings(), &kit);
        world->occlusion_queries_enabled = 1;
        world->occlusion_cache = umbra.get(); // as if found in its render world
        return *umbra;
    }

    static Matrix4x4 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    static Matrix4x4 at(float x, float y, float z) {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
    }

    LogCapture log;
    TestAllocator allocator;
    TestAllocator script_allocator{"script"};
    Array<DynamicString> arguments;
    ApplicationOptions *options;
    Application application;
    TestRenderInterface renderer_off{application.allocator, false};
    ResourceManager resources{nullptr, &application, allocator};
    LuaEnvironment *env = nullptr;
    World *world = nullptr;
    FakeOcclRuntime kit;
    std::unique_ptr<ThreadManager> threads;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<UmbraCuller> umbra;
    std::deque<std::unique_ptr<UnitResource>> unit_resources;
    std::vector<std::pair<IdString64, IdString64>> added;
    std::vector<void *> objects;
};

// The world with physics: the current physics properties hold actor templates ("dynamic", "fixed"),
// shape templates in collision group 1 ("group_a", and "trigger" for trigger shapes) and 2
// ("group_b"), seen by every query, and
// filters that see only one of the groups ("only_a", "only_b"); units are boxes; the world's
// physics is the global `pw`.
class ScriptPhysicsTest : public ScriptWorldTest {
protected:
    ScriptPhysicsTest() : ScriptWorldTest(true) {
        namespace w = physics_properties_writer;
        w::Properties p;
        p.actors = {{IdString32("dynamic").id(), 1, 10.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f},
                    {IdString32("fixed").id(), 0, 0.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}};
        const u64 every_group = 0x3FFFFFFFFFFFFFFFull;
        p.shapes = {{IdString32("group_a").id(), 0, 1, every_group},
                    {IdString32("group_b").id(), 0, 2, every_group},
                    {IdString32("trigger").id(), SHAPE_FLAG_TRIGGER, 1, every_group}};
        p.filters = {{IdString32("only_a").id(), 0, 1}, {IdString32("only_b").id(), 0, 2}};
        p.materials = {{IdString32("wood").id(), 0.5f, 0.5f, 0.0f, 500.0f, 0, 0}};
        auto by_id = [](const auto &x, const auto &y) { return x.id < y.id; };
        std::sort(p.actors.begin(), p.actors.end(), by_id);
        std::sort(p.shapes.begin(), p.shapes.end(), by_id);
        std::sort(p.filters.begin(), p.filters.end(), by_id);
        ArchiveOver in(allocator, w::write(p));
        const IdString64 name("global");
        properties = static_cast<PhysicsProperties *>(
            physics_properties::load(nullptr, &name, in.archive, allocator, nullptr));
        physics_properties::set_current(properties);
        EXPECT_EQ(run("PhysicsWorld = tarrowen.PhysicsWorld Vector3 = tarrowen.Vector3 Unit = tarrowen.Unit "
                      "pw = tarrowen.World.physics_world(world)"),
                  "");
    }
    ~ScriptPhysicsTest() override {
        // Units go with the world, before the templates they were made from.
        application.release_world(world);
        world = nullptr;
        physics_properties::set_current(nullptr);
        physics_properties::destroy(nullptr, properties, allocator, nullptr);
    }

    PhysxPhysicsWorld &physics() { return *world->physics_world; }

    // A unit of one box actor "box" at its root node, of the actor and shape templates named.
    const UnitResource &add_box_unit(const char *name, float half_extent = 0.5f,
                                     const char *actor = "dynamic", const char *shape = "group_a") {
        const float half[3] = {half_extent, half_extent, half_extent};
        UnitWriter writer;
        writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                                   IdString32(actor).id(), IdString32(shape).id(), IdString32("wood").id())};
        return add_unit(name, {{"root"}}, writer);
    }

    // One world update whose script callback, run while the physics is being updated, is the
    // chunk: its error text, or "" (and "not run" when the update ran no callback).
    std::string locked_step(const std::string &code, float dt = 1.0f / 30.0f) {
        struct Step {
            ScriptPhysicsTest *test;
            const std::string *code;
            std::string result = "not run";
        } step = {this, &code, "not run"};
        world->update_scene(dt, 0.0f,
                            {[](void *data) {
                                 Step &s = *static_cast<Step *>(data);
                                 s.result = s.test->run(*s.code);
                             },
                             &step});
        env->clear_temp_variables();
        return step.result;
    }

    PhysicsProperties *properties = nullptr;
};

} // namespace tarrowen::test
