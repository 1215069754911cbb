/*
 * Checks what an application does when it makes and releases worlds: which plugins hear of it,
 * what stays in the world list, whether the world is rendered and whether it gets occlusion data.
 * The fixture fills in an `Application` by hand, so each test can swap the render interface,
 * settings or loaded tomes and then call `new_world`. What a world received is read back through
 * the render interface, which pairs each world with its render world. A world has to be released
 * while the render interface it was made with is still installed.
 */
#include "application_test_support.h"

#include "application/entity/entity_manager.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/world/world.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "support/test_render_interface.h"

namespace tarrowen::test {
namespace {

// Plugin callbacks are plain function pointers and can't carry state, so they record into these
// globals. Each entry pairs the plugin's number with the world's address, in the order of the
// calls.
std::vector<std::pair<int, void *>> created, released;

// `N` makes each instance a function of its own, so two plugins can register the same code and
// still be told apart in the record.
template <int N> void world_created(void *world) {
    created.push_back({N, world});
}
template <int N> void world_released(void *world) {
    released.push_back({N, world});
}

// An application that has what worlds need, without start-up: settings, a render interface, an
// entity manager and a resource manager with the "tome" type.
class ApplicationWorldsTest : public WithGlobalAllocators {
protected:
    // The body runs after all members are built, so `renderer_off` and `jobs` can be used here
    // although they are declared after `application`.
    ApplicationWorldsTest() : options({"bin/ulmgard2"}), application(*options.options) {
        application.render_interface = renderer_off.render_interface;
        application.resource_manager =
            make_new<ResourceManager>(application.allocator, nullptr, &application);
        application.resource_manager->register_type("tome");
        application.entity_manager = make_new<EntityManager>(application.allocator, application.allocator);
        application.job_manager = &jobs;
        // The records are globals and outlive a fixture, so the calls of an earlier test would
        // otherwise show up in this one.
        created.clear();
        released.clear();
    }
    ~ApplicationWorldsTest() override {
        PluginManager::unload_plugins();
        // The tome entries point at integers inside the `tomes` map, which the resource manager
        // did not allocate, so they are taken out before the manager is deleted.
        for (auto &tome : tomes) {
            ScopedLock l(application.resource_manager->lock);
            tome_type().resources.remove(IdString64(tome.first.c_str()));
        }
        make_delete(application.allocator, application.entity_manager);
        make_delete(application.allocator, application.resource_manager);
        // The render interface and job manager belong to fixture members declared after
        // `application`. Those are destroyed first, so the application must not keep pointers to
        // them.
        application.render_interface = nullptr;
        application.job_manager = nullptr;
        application.allocator.deallocate(application.settings);
    }

    // Dereferences the lookup without a check, so it relies on the constructor having registered
    // "tome".
    ResourceTypeEntry &tome_type() {
        return *application.resource_manager->find_type(IdString64("tome").id());
    }
    void add_tome(const std::string &name) {
        ScopedLock l(application.resource_manager->lock);
        // Nodes of a `std::map` don't move, so the stored address stays valid when later calls add
        // more names. Indexing also creates the map entry that the destructor later walks to undo
        // this registration.
        tome_type().resources[IdString64(name.c_str())] = {&tomes[name], 1};
    }
    void set_settings(const std::string &text) {
        ConfigValue root(memory_globals::default_allocator());
        // The parser returns null on success. A failed assertion leaves only this helper, so the
        // test goes on with the settings unchanged.
        ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), root), nullptr);
        // The block comes from the application's allocator, which the fixture's destructor uses to
        // free it.
        application.settings = make_const_config(application.allocator, root).pointer;
    }

    // Gives null for a world that the current render interface does not list. `culler`
    // dereferences the result, so it may only be asked about a listed world.
    RenderWorld *render_world(World *world) {
        for (const RenderInterface::WorldEntry &e : application.render_interface->worlds)
            if (e.world == world) return e.render_world;
        return nullptr;
    }
    const UmbraCuller *culler(World *world) { return render_world(world)->culler; }

    // The order of these members matters: the application refers to the options, the renderer uses
    // the application's allocator, the pool uses the threads and the jobs use the pool.
    // Destruction runs the other way.
    Options options;
    Application application;
    TestRenderInterface renderer_off{application.allocator, false};
    ThreadManager threads{memory_globals::default_allocator(), "main"};
    ThreadPool pool{1, threads};
    JobManager jobs{pool};
    std::map<std::string, int> tomes;
};

TEST_F(ApplicationWorldsTest, EveryPluginSeesTheSameAddressCreatedAndReleased) {
    // The empty braces leave every callback that is not set below null.
    PluginApi first = {}, second = {};
    first.world_created = world_created<1>;
    first.world_released = world_released<1>;
    second.world_created = world_created<2>;
    second.world_released = world_released<2>;
    PluginManager::register_plugin(&first, nullptr, nullptr);
    PluginManager::register_plugin(&second, nullptr, nullptr);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    EXPECT_EQ(world->name, "main");
    application.release_world(world);

    using Calls = std::vector<std::pair<int, void *>>;
    EXPECT_EQ(created, (Calls{{1, world}, {2, world}}));
    // Plugins hear of the release in the order they registered, not in reverse. The address is
    // only compared here, since the world is already gone.
    EXPECT_EQ(released, (Calls{{1, world}, {2, world}}));
    EXPECT_TRUE(application.worlds.empty());
}

TEST_F(ApplicationWorldsTest, ReleasingAWorldKeepsTheOrderOfTheOthers) {
    World *a = application.new_world(nullptr, WorldConfig(), "a");
    World *b = application.new_world(nullptr, WorldConfig(), "b");
    World *c = application.new_world(nullptr, WorldConfig(), "c");
    application.release_world(b);
    // An assertion, not an expectation, because the next lines index two elements.
    ASSERT_EQ(application.worlds.size(), 2u);
    EXPECT_EQ(application.worlds[0], a);
    EXPECT_EQ(application.worlds[1], c);
    application.release_world(a);
    application.release_world(c);
}

TEST_F(ApplicationWorldsTest, RenderingFollowsTheWorldSettingsAndTheDevice) {
    WorldConfig no_rendering;
    // Rendering can be off for two reasons: the world's own configuration, as for `hidden`, or a
    // device that renders nothing, as for `shown`.
    no_rendering.rendering_disabled = 1;
    World *hidden = application.new_world(nullptr, no_rendering, "hidden");
    World *shown = application.new_world(nullptr, WorldConfig(), "shown");
    EXPECT_EQ(hidden->render_proxy()->rendering_enabled, 0);
    // The null device renders nothing, so no world is rendered.
    EXPECT_EQ(shown->render_proxy()->rendering_enabled, 0);
    // Both worlds are listed in the null renderer's interface, so they go before another interface
    // is installed.
    for (World *w : {hidden, shown})
        application.release_world(w);

    TestRenderInterface renderer(application.allocator);
    application.render_interface = renderer.render_interface;
    World *rendered = application.new_world(nullptr, WorldConfig(), "rendered");
    EXPECT_EQ(rendered->render_proxy()->rendering_enabled, 1);
    // The link has to hold from both sides: the render world found through the interface points at
    // the proxy that the world itself hands out.
    EXPECT_EQ(render_world(rendered)->proxy, rendered->render_proxy());
    EXPECT_STREQ(render_world(rendered)->name, "rendered");
    application.release_world(rendered);
    // `renderer` is local and dies at the end of the test, so the application gets the fixture's
    // interface back once the world is released.
    application.render_interface = renderer_off.render_interface;
}

// Walks through no tome, one tome and two tomes. Only a world that asks for occlusion while
// exactly one tome is loaded gets a culler.
TEST_F(ApplicationWorldsTest, OcclusionDataNeedsTheRequestAndExactlyOneTome) {
    set_settings("umbra = { portal_query_distance = 2.5 portal_query_accurate_occlusion_threshold = 64 "
                 "portal_query_contribution_threshold = true }");
    WorldConfig umbra;
    umbra.occlusion_enabled = 1;

    World *without_tome = application.new_world(nullptr, umbra, "none");
    EXPECT_FALSE(without_tome->occlusion_queries_enabled);
    EXPECT_EQ(culler(without_tome), nullptr);

    // Adding a tome changes nothing for the world made before it: `without_tome` still has no
    // culler when it is asked again below.
    add_tome("level_a");
    // One tome is loaded now, so the missing request is the only thing that keeps occlusion off.
    World *not_asked = application.new_world(nullptr, WorldConfig(), "not asked");
    EXPECT_FALSE(not_asked->occlusion_queries_enabled);
    World *one = application.new_world(nullptr, umbra, "one");
    EXPECT_TRUE(one->occlusion_queries_enabled);
    ASSERT_NE(culler(one), nullptr);
    // The render world holds the resource's own address, and the culler shares that same pointer.
    EXPECT_EQ(render_world(one)->occlusion_data, &tomes["level_a"]);
    EXPECT_EQ(culler(one)->tome, render_world(one)->occlusion_data);
    EXPECT_EQ(culler(one)->portal_query_distance, 2.5f);
    EXPECT_EQ(culler(one)->portal_query_accurate_occlusion_threshold, 64.0f);
    // The settings text has no entry for this distance, so 225 does not come from there.
    EXPECT_EQ(culler(one)->portal_query_contribution_threshold_distance, 225.0f);
    // The setting is the boolean `true`, which reaches the culler as the number 1.
    EXPECT_EQ(culler(one)->portal_query_contribution_threshold, 1.0f);
    // The world finds its culler through the render interface once and keeps it.
    EXPECT_EQ(one->occlusion_cache, nullptr);
    // This call fills the cache, so the null check above must come before it.
    EXPECT_EQ(one->umbra(), culler(one));
    EXPECT_EQ(one->occlusion_cache, culler(one));
    EXPECT_EQ(not_asked->umbra(), nullptr) << "occlusion off";
    EXPECT_EQ(without_tome->umbra(), nullptr);

    // With two tomes there is no single one to choose, so a world that asks for occlusion gets
    // none.
    add_tome("level_b");
    World *two = application.new_world(nullptr, umbra, "two");
    EXPECT_FALSE(two->occlusion_queries_enabled);
    EXPECT_EQ(culler(two), nullptr);

    for (World *w : {without_tome, not_asked, one, two})
        application.release_world(w);
}

} // namespace
} // namespace tarrowen::test
