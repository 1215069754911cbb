// The Direct3D 12 executable's application on vkd3d: its render interface opens the device with
// the application's jobs, a world rendered through a viewport reaches the output's pixels, and so
// does a spawned unit's mesh seen through the unit's camera.
#include "application/application/application_test_support.h"
#include "application/game/engine_run_support.h"
#include "application/gui/glyph_font.h"
#include "application/particle/particle_world.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/rendering/shading_environment.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "d3d12_render_device/device/d3d12_device_factory.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "game_data/glyph_font_writer.h"
#include "game_data/particle_effect_writer.h"
#include "game_data/render_data.h"
#include "game_data/shading_environment_writer.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "sdlw/window.h"
#include "support/dummy_video_driver.h"
#include "support/loose_packages.h"
#include "support/quad_unit_writer.h"
#include "support/test_file_system.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace tarrowen::test {
using namespace game_data;
namespace {

// Side of the output in pixels. The render configurations below spell out 64 for their targets,
// and read_output and rgba compute offsets from this constant, so the numbers must change
// together.
const u32 SIZE = 64;
// As rgba: the output's clear colour, and the quad's.
const std::vector<int> BLUE = {0, 0, 255, 255}, RED = {255, 0, 0, 255};

// A render configuration whose viewport "main" clears the 64 x 64 target "output" to blue, then
// draws the layer "mesh" into it; shader data must be compatible with "test_data".
const char *const RENDER_CONFIG = R"(
compatible_with = "test_data"
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 0, 0, 1] }
]
layer_configs = {
    simple = [
        { name = "clear" render_targets = "output" clear_flags = "SURFACE" }
        { name = "mesh" render_targets = "output" }
    ]
}
viewports = { main = { layer_config = "simple" output_rt = "output" } }
)";

// Makes new applications open the Direct3D 12 device, as the executable's main does.
class D3D12ApplicationTest : public WithGlobalAllocators {
protected:
    // The kind and the device factory are process-wide and must be set before a test constructs
    // its Application. The previous kind is stored first so that TearDown can bring it back.
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        FakeGame::install();
        kind = render_device_kind;
        render_device_kind = RENDER_DEVICE_D3D12;
        install_d3d12_render_device();
    }
    // Undoes the process-wide settings, so that a later test in the same process does not open a
    // Direct3D 12 device or create Vulkan windows by accident.
    void TearDown() override {
        render_device_factory = {nullptr, nullptr, nullptr};
        render_device_modifier_types = nullptr;
        D3D12RenderDevice::native_window = nullptr;
        sdlw::set_vulkan_windows(false);
        render_device_kind = kind;
        set_default_game_factory(nullptr);
    }

    // The dummy video driver's window carries no swap chain: views render for a window-less one.
    static u32 window_less_chain(RenderInterface &ri) {
        // Stays NONE unless the render thread stored a chain, which the callers assert. The lambda
        // writes to this local by reference, so on_render_thread has to finish the call before the
        // function returns.
        u32 chain = SwapChainBackend::NONE;
        auto make_chain = [&] {
            chain = static_cast<D3D12RenderDevice *>(ri.device)->create_swap_chain(0, SIZE, SIZE, false);
        };
        on_render_thread(ri, make_chain);
        return chain;
    }
    // The global target "output" read back once the GPU is idle, as B8G8R8A8 rows; empty when
    // the device has no such target.
    static std::vector<u8> read_output(RenderInterface &ri, const char *name = "output") {
        // The lookup goes through the interface's global resources by hashed name, so a
        // generator's private aliases do not influence which target is read.
        const RenderResource *output = ri.global_resources->find(IdString32(name));
        if (!output) return {};
        auto *device = static_cast<D3D12RenderDevice *>(ri.device);
        void *pixels = nullptr;
        auto read = [&] {
            // Waiting for the GPU comes first: the commands that draw the target may still be
            // running, and the copy must hold their result.
            device->wait_for_gpu_idle();
            device->read_back_render_target(output->handle, memory_globals::default_allocator(), &pixels);
        };
        on_render_thread(ri, read);
        if (!pixels) return {};
        const u8 *bytes = static_cast<const u8 *>(pixels);
        // Copies 4 x 64 x 64 = 16384 bytes, which relies on rows without padding and on a target
        // of SIZE x SIZE. The buffer then goes back to the allocator that was passed to the
        // read-back.
        std::vector<u8> out(bytes, bytes + 4 * SIZE * SIZE);
        memory_globals::default_allocator().deallocate(pixels);
        return out;
    }
    // Picks one pixel and swaps blue and red. Pixel (14, 32) starts at byte 4 x (32 x 64 + 14) =
    // 8248. The caller must have checked that the image is not empty, since there is no bounds
    // check here.
    static std::vector<int> rgba(const std::vector<u8> &bgra, u32 x, u32 y) {
        const u8 *p = bgra.data() + 4 * (y * SIZE + x);
        return {p[2], p[1], p[0], p[3]};
    }

    // If the Vulkan check leaves SetUp early, googletest still runs TearDown, which then writes
    // this initial value into render_device_kind.
    RenderDeviceKind kind = RENDER_DEVICE_D3D11;
    LogCapture log;
};

// The data folder has no package, so this covers the opening of the device alone. The dispatcher
// must have received the application's own job manager, not one of its own.
TEST_F(D3D12ApplicationTest, TheDeviceRecordsOnTheApplicationsJobs) {
    DataFolder data("render_config = \"boot\"");
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    ASSERT_NE(application.render_interface, nullptr);
    ASSERT_TRUE(application.render_interface->rendering());
    // The cast holds because SetUp chose the Direct3D 12 kind before the application was built;
    // the same goes for the other casts of `device` in these tests.
    auto *device = static_cast<D3D12RenderDevice *>(application.render_interface->device);
    ASSERT_NE(device->dispatcher, nullptr) << "the device opened";
    EXPECT_EQ(device->dispatcher->jobs, application.job_manager);
    EXPECT_EQ(device->render_interface, application.render_interface);
    application.shutdown();
}

// Renders a world with no camera, unit or light registered, so the only thing that can reach the
// output is the clear of the viewport's first layer.
TEST_F(D3D12ApplicationTest, AWorldRenderedThroughItsViewportReachesTheOutputsPixels) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"boot\"");
    write_packages(data.folder, {{"boot", {{"render_config", "boot", config_bytes(RENDER_CONFIG)}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    // The application runs under a dummy video driver, so the chain is made by hand before the
    // first view is rendered.
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    ViewportTemplate *view_template = ri.find_viewport_template(IdString32("main"));
    ASSERT_NE(view_template, nullptr) << log.text();
    Viewport *viewport = world->create_viewport(*view_template, IdString32("main"));
    // The state update hands the world's new records to the render thread, so it has to come
    // before render_world, which refers to the viewport only by its render handle.
    ri.update_world_state(world, 0.0, 0.0f);
    ri.render_world(world, RenderObjectReference::NOT_REGISTERED, RenderObjectReference::NOT_REGISTERED,
                    viewport->render_handle, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);

    const std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    // The configuration's clear_color lists alpha first: [1, 0, 0, 1] is opaque blue, not red.
    EXPECT_EQ(rgba(pixels, 0, 0), BLUE) << "a corner has the clear colour\n" << log.text();
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), BLUE) << "nothing drawn yet";

    world->destroy_viewport(viewport);
    // Destroying the viewport changes the world's records, so one more state update passes that on
    // before the world is released. The tests below take their worlds down in the same order.
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

// Takes the whole path from packaged data to pixels: the unit is spawned from the boot package,
// its mesh uses a material from there, and its own camera provides the view.
TEST_F(D3D12ApplicationTest, AUnitsMeshRenderedThroughItsCameraReachesTheOutputsPixels) {
    // Units come online with the physics system, which starts after the render configuration.
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // The material carries the id of "test_data", the same name the configuration gives in
    // compatible_with; the two have to match for the shader data to be accepted.
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(RENDER_CONFIG)}}},
                    {"boot",
                     {{"material", "quad_colour", text(quad_material(IdString64("test_data").id()))},
                      {"unit", "quad", text(quad_unit())}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    Unit *unit = world->spawn_unit(1, IdString64("quad"), IdString64(u64(0)), camera::identity());
    ASSERT_NE(unit, nullptr) << log.text();
    // The quad unit brings exactly one mesh and one camera. Index 0 is used below without another
    // check, so these assertions have to stop the test first.
    ASSERT_EQ(unit->meshes.size(), 1u);
    ASSERT_EQ(unit->cameras.size(), 1u);
    ViewportTemplate *view_template = ri.find_viewport_template(IdString32("main"));
    ASSERT_NE(view_template, nullptr) << log.text();
    Viewport *viewport = world->create_viewport(*view_template, IdString32("main"));
    ri.update_world_state(world, 0.0, 0.0f);
    // Passing the camera's reference id is what separates this view from the one in the previous
    // test, where no camera was registered and nothing was drawn.
    ri.render_world(world, unit->cameras[0]->reference.id, RenderObjectReference::NOT_REGISTERED,
                    viewport->render_handle, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);

    const std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), RED) << "the mesh's colour\n" << log.text();
    EXPECT_EQ(rgba(pixels, 0, 0), BLUE) << "a corner has the clear colour";
    // The quad's edges project to 0.458 of the half width: pixel 17.35 from the left and the top.
    EXPECT_EQ(rgba(pixels, 20, 20), RED) << "just inside the quad";
    // The edge lies at 32 - 0.458 x 32 = 17.35, so the samples at 20 and 14 both keep some three
    // pixels away from it, and rounding at the edge cannot change the result.
    EXPECT_EQ(rgba(pixels, 14, 32), BLUE) << "just left of it";
    EXPECT_EQ(rgba(pixels, 32, 14), BLUE) << "just above it";

    world->destroy_viewport(viewport);
    world->destroy_unit(unit);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

// Two 64 x 64 targets cleared to blue; generators draw the quad in them.
const char *const GENERATOR_CONFIG = R"(
compatible_with = "test_data"
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 0, 0, 1] }
    { name = "other" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 0, 0, 1] }
]
layer_configs = { simple = [{ name = "mesh" render_targets = "output" }] }
)";

// "pick" draws the quad red when the shading environment's "use_red" is set, else green; "moved"
// draws it into "output" while that name stands for "other".
const char *const GENERATORS = R"(
resource_generators = {
    pick = { modifiers = [
        { type = "fullscreen_pass" output = "output" clear_flags = "SURFACE" }
        { type = "dynamic_branch" shading_environment = { use_red = true }
          pass = [{ type = "mesh_renderer" unit_resource = "quad" mesh = "quad" shader = "quad_colour"
                    output = "output" }]
          fail = [{ type = "mesh_renderer" unit_resource = "quad" mesh = "quad" shader = "quad_green"
                    output = "output" }] }
    ] }
    moved = { modifiers = [
        { type = "fullscreen_pass" output = "output other" clear_flags = "SURFACE" }
        { type = "resource_alias" alias = { output = "other" } }
        { type = "mesh_renderer" unit_resource = "quad" mesh = "quad" shader = "quad_colour" output = "output" }
    ] }
}
)";

// Ignores its inputs and writes opaque green, so the pixel colour alone tells which list of the
// branch was drawn.
const char *const CONSTANT_GREEN_PS = R"(ps_5_0
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 1.0, 0.0, 1.0)
ret
)";

// Drives generators directly instead of through a world and a viewport. The same loaded generators
// run three times: both sides of the branch, then the alias, where the two targets are read
// separately.
TEST_F(D3D12ApplicationTest, GeneratorsBranchOnTheShadingEnvironmentAndFollowAliases) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    const u64 compatible = IdString64("test_data").id();
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(GENERATOR_CONFIG)}}},
                    {"boot",
                     {{"material", "quad_colour", text(quad_material(compatible))},
                      {"material", "quad_green",
                       text(quad_material(compatible, "quad_green", "quad_green", CONSTANT_GREEN_PS))},
                      {"unit", "quad", text(quad_unit())}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    // The generators load once the unit is, and run on the render thread with a shading
    // environment of their own, seen through the quad's camera.
    const ConfigText generators(GENERATORS);
    ShaderData environment(memory_globals::default_allocator());
    // One scalar is enough for the branch. The variable is added and the set finalized before
    // value(0) is written, and the name must equal the one in the dynamic_branch entry.
    environment.add_variable({SHADER_SCALAR, 1, IdString32("use_red").id(), 0, 0});
    environment.finalize();
    // Near and far planes at 0.1 and 100 and a field of view of 1 radian. A point x units aside at
    // distance d lands at x / (d x tan 0.5) of the half width: 0.5 at distance 2 gives 0.458.
    RenderCamera camera(CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                         CameraProjection::FROM_FOV},
                        camera::identity());
    // The frustum depends on the size of the target, so it is brought up to date before the camera
    // is used for rendering.
    RenderCamera::update_frustum(camera, float(SIZE), float(SIZE), 1.0f);
    auto load = [&] {
        resource_generator::load_resource_generators(*ri.generators, generators["resource_generators"],
                                                     nullptr, ri);
    };
    on_render_thread(ri, load);
    // Runs one generator by name and waits for the render thread. The lambda inside captures
    // `name`, `environment` and `camera` by reference, which works only because the call does not
    // return before the work is done.
    const auto run = [&](const char *name, float use_red) {
        // Overwrites the scalar's four bytes with a float: 1.0 selects the pass list, 0.0 the fail
        // list.
        memcpy(environment.value(0), &use_red, 4);
        auto render = [&] {
            Allocator &a = memory_globals::default_allocator();
            // The generator fills this array with the contexts it records. They are dispatched
            // first and released after that, and the array and registry last for one run.
            Array<RenderContext *> contexts(a);
            resource_generator::ModifierRegistry registry(a);
            resource_generator::GeneratorContext g = {};
            g.device = ri.device;
            g.render_contexts = &contexts;
            // A run's swaps and aliases last for the run only, as a layer's do.
            RenderResourceSet resources(a);
            // Working on a copy of the references matters for "moved": an alias set in the
            // interface's own set would make a later read_output of "output" return "other"
            // instead.
            resources.add_references(*ri.global_resources);
            g.resource_set = &resources;
            g.layer_configuration = ri.generators->layers->find(IdString32("simple"));
            g.camera = &camera;
            // The struct starts zeroed, so the two ones make the viewport (0, 0, 1, 1), the whole
            // target in relative units. The depth range becomes 0 to 1 in the same way.
            g.viewport[2] = g.viewport[3] = 1.0f;
            g.depth_range[1] = 1.0f;
            g.shader_data = &environment;
            g.modifier_registry = &registry;
            g.shader_manager = ri.shader_manager;
            resource_generator::render_generator_by_name(*ri.generators, IdString32(name).id(),
                                                         u64(1) << resource_generator::ORDER_SHIFT, g);
            ri.device->dispatch_render_contexts(contexts.size(), contexts.data());
            ri.device->release_render_contexts(contexts.data(), contexts.size());
        };
        on_render_thread(ri, render);
    };
    const std::vector<int> GREEN = {0, 255, 0, 255};

    run("pick", 1.0f);
    std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), RED) << log.text();
    EXPECT_EQ(rgba(pixels, 0, 0), BLUE) << "cleared first";
    run("pick", 0.0f);
    pixels = read_output(ri);
    // The generator clears the output before it draws, so green here comes from this run, and the
    // red of the first run could not have stayed on.
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), GREEN) << "the fail list draws";

    // The clear names both targets before the alias takes effect. "output" still held the green
    // quad from the previous run, so finding it blue afterwards shows that it was cleared and then
    // not drawn to.
    run("moved", 1.0f);
    EXPECT_EQ(rgba(read_output(ri, "other"), SIZE / 2, SIZE / 2), RED) << "drawn through the alias";
    EXPECT_EQ(rgba(read_output(ri), SIZE / 2, SIZE / 2), BLUE)
        << "the aliased name's own target is untouched";

    // The generators are released on the render thread, where they were loaded, and while the
    // device still exists; shutdown comes only after that.
    auto release = [&] {
        resource_generator::release_resource_generators(*ri.generators, nullptr, ri.setup.resource_manager,
                                                        ri.device);
    };
    on_render_thread(ri, release);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The quad's pixel shader takes its colour from the per-object buffer's "tint", which the view's
// shading environment fills.
const char *const TINT_PS = R"(ps_5_0
dcl_constantbuffer cb0[5], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[4].xyzw
ret
)";

// A shading environment whose "default" setting binds its one vector4 to the shader variable "tint".
std::string environment_bytes(const Vector4 &colour) {
    ShadingEnvironmentWriter w;
    w.variables = {{3, 1, "colour", 0}};
    // One vector4 is four floats, so the setting's value block is 16 bytes, copied in as they lie
    // in memory.
    std::vector<u8> values(16);
    memcpy(values.data(), &colour, 16);
    w.settings = {{"default", values, {1.0f}}};
    w.shader_bindings = {{0, 0, "tint"}};
    return text(w.write());
}

// Renders the same unit and viewport under two environment resources that differ only in their
// colour, so a change of the centre pixel can come from nothing but the environment.
TEST_F(D3D12ApplicationTest, TheViewsShadingEnvironmentColoursTheQuad) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // The shader reads cb0[4], the register after the four that hold the matrix, which is byte 64
    // of the buffer. The id of "tint" given to the material is what ties that place to the
    // environment's binding.
    write_packages(data.folder, {{"render", {{"render_config", "render", config_bytes(RENDER_CONFIG)}}},
                                 {"boot",
                                  {{"material", "quad_colour",
                                    text(quad_material(IdString64("test_data").id(), "quad_colour",
                                                       "quad_shader", TINT_PS, IdString32("tint").id()))},
                                   {"unit", "quad", text(quad_unit())},
                                   {"shading_environment", "green", environment_bytes({0, 1, 0, 1})},
                                   {"shading_environment", "white", environment_bytes({1, 1, 1, 1})}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    Unit *unit = world->spawn_unit(1, IdString64("quad"), IdString64(u64(0)), camera::identity());
    ASSERT_NE(unit, nullptr) << log.text();
    Viewport *viewport =
        world->create_viewport(*ri.find_viewport_template(IdString32("main")), IdString32("main"));
    // Renders one frame with the named environment and returns the centre pixel. An unreadable
    // output gives an empty vector, which fails the comparison instead of reading out of bounds.
    const auto centre_with = [&](const char *environment_name) {
        ShadingEnvironment *environment = world->create_shading_environment(IdString64(environment_name));
        // The environment was only just created, so the render thread must receive it before the
        // view refers to it by id.
        ri.update_world_state(world, 0.0, 0.0f);
        ri.render_world(world, unit->cameras[0]->reference.id, RenderObjectReference::NOT_REGISTERED,
                        viewport->render_handle, environment->id, -1.0f, 0);
        const std::vector<u8> pixels = read_output(ri);
        // Destroyed only after the read-back has waited for the GPU, when the frame that uses it
        // is complete.
        world->destroy_shading_environment(environment);
        return pixels.empty() ? std::vector<int>{} : rgba(pixels, SIZE / 2, SIZE / 2);
    };
    EXPECT_EQ(centre_with("green"), (std::vector<int>{0, 255, 0, 255})) << log.text();
    EXPECT_EQ(centre_with("white"), (std::vector<int>{255, 255, 255, 255})) << "another resource, its colour";

    world->destroy_viewport(viewport);
    world->destroy_unit(unit);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A black 64 x 64 target that a generator clears, then lights with the deferred modifier.
const char *const LIGHTING_CONFIG = R"(
compatible_with = "test_data"
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [0, 0, 0, 0] }
]
layer_configs = { simple = [{ name = "mesh" render_targets = "output" }] }
)";

// Both light types draw the proxy unit's quad with the additive shader of "light_material"; box
// lights have a proxy but no shader. "spot_only" lists spot lights alone.
const char *const LIGHTING_GENERATORS = R"(
resource_generators = {
    lighting = { modifiers = [
        { type = "fullscreen_pass" output = "output" clear_flags = "SURFACE" }
        { type = "deferred_shading" output = "output" proxy_geometry = "proxies"
          light_types = [
              { type = "omni" proxy_mesh = "sphere" lighting_shader = "light_material" }
              { type = "spot" proxy_mesh = "cone" lighting_shader = "light_material" }
              { type = "box" proxy_mesh = "sphere" }
          ] }
    ] }
    spot_only = { modifiers = [
        { type = "deferred_shading" output = "output" proxy_geometry = "proxies"
          light_types = [{ type = "spot" proxy_mesh = "cone" lighting_shader = "light_material" }] }
    ] }
}
)";

// Each light's colour from the per-object buffer, where the light's "light_color" lands.
const char *const LIGHT_COLOUR_PS = R"(ps_5_0
dcl_constantbuffer cb0[5], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[4].xyzw
ret
)";

// Builds a RenderWorld and its visible lights by hand, so positions, colours and order are exactly
// known. Where proxies overlap, the colours must sum; a light that cannot be drawn must be
// reported in the log and leave the pixels alone.
TEST_F(D3D12ApplicationTest, DeferredLightsAddTheirColoursWhereTheirProxyMeshesCover) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    const u64 compatible = IdString64("test_data").id();
    // "sphere" and "cone" are both plain quads here; only the names matter, as the generator
    // refers to them. Flat proxies make the covered pixels easy to compute.
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(LIGHTING_CONFIG)}}},
                    {"boot",
                     {{"material", "quad_colour", text(quad_material(compatible))},
                      {"material", "light_material",
                       text(quad_material(compatible, "light_material", "light_shader", LIGHT_COLOUR_PS,
                                          IdString32("light_color").id(), true))},
                      {"unit", "proxies", text(quad_unit(0.0f, {"sphere", "cone"}))}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    // The proxy quads lie across the view axis around each light, two units ahead: the omni light
    // covers x from -0.75 to 0.25, the spot light from -0.25 to 0.75.
    Allocator &a = memory_globals::default_allocator();
    // A light without a unit, placed through the last row of its pose: `x` to the side and 2 units
    // ahead along y. The colour may exceed 1, as it is multiplied by the intensity of 0.5 before
    // it reaches the target.
    const auto make_light = [&](u32 type, float x, const Vector3 &colour) {
        LightState s = {};
        s.type = type;
        memcpy(s.color, &colour, 12);
        s.intensity = 0.5f;
        s.falloff_end = 1.0f;
        s.spot_angle_end = 1.0f;
        auto light = std::make_unique<RenderLight>(Light(nullptr, 0, s, 0), 0);
        light->world_pose.m[3][0] = x;
        light->world_pose.m[3][1] = 2.0f;
        return light;
    };
    const std::unique_ptr<RenderLight> omni = make_light(LightState::OMNI, -0.25f, {0.8f, 0.4f, 0.0f}),
                                       spot = make_light(LightState::SPOT, 0.25f, {0.4f, 0.0f, 1.2f}),
                                       box = make_light(LightState::BOX, 0.0f, {1.0f, 1.0f, 1.0f});
    RenderWorld world(a, nullptr, nullptr, nullptr);
    // The visible list holds raw pointers. The unique_ptrs above own the lights and must live
    // until the last render and the world's shutdown.
    for (RenderLight *light : {omni.get(), spot.get(), box.get()})
        world.view_lights.visible.push_back(light);
    // Equal to the length of the list, so none of the three lights lies in the shadow-casting
    // part.
    world.view_lights.first_shadow_caster = 3;

    const ConfigText generators(LIGHTING_GENERATORS);
    RenderCamera camera(CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                         CameraProjection::FROM_FOV},
                        camera::identity());
    RenderCamera::update_frustum(camera, float(SIZE), float(SIZE), 1.0f);
    auto load = [&] {
        resource_generator::load_resource_generators(*ri.generators, generators["resource_generators"],
                                                     nullptr, ri);
    };
    on_render_thread(ri, load);
    // Captured by reference: assigning another name further down makes the same render lambda run
    // another generator.
    const char *generator = "lighting";
    auto render = [&] {
        Array<RenderContext *> contexts(a);
        resource_generator::ModifierRegistry registry(a);
        resource_generator::GeneratorContext g = {};
        g.device = ri.device;
        g.render_contexts = &contexts;
        // Neither of these generators sets an alias, so the interface's own set is used directly,
        // without a copy for the run.
        g.resource_set = ri.global_resources;
        g.layer_configuration = ri.generators->layers->find(IdString32("simple"));
        g.camera = &camera;
        // This is where the deferred modifier gets its lights from; the previous generators drew
        // unit resources and had no need of a world.
        g.render_world = &world;
        g.viewport[2] = g.viewport[3] = 1.0f;
        g.depth_range[1] = 1.0f;
        g.modifier_registry = &registry;
        g.shader_manager = ri.shader_manager;
        resource_generator::render_generator_by_name(*ri.generators, IdString32(generator).id(),
                                                     u64(1) << resource_generator::ORDER_SHIFT, g);
        ri.device->dispatch_render_contexts(contexts.size(), contexts.data());
        ri.device->release_render_contexts(contexts.data(), contexts.size());
    };
    // Twice: the box light, which nothing can draw, is told of once.
    on_render_thread(ri, render);
    on_render_thread(ri, render);
    const std::string told = "deferred_shading light type 'box' has no lighting shader (its entry names no "
                             "lighting_shader); box lights without a material of their own are not drawn";
    // The log is copied so that both searches look at the same text. The first and the last
    // position being equal means that the message occurs exactly once after two renders.
    const std::string logged = log.text();
    EXPECT_NE(logged.find(told), std::string::npos) << logged;
    EXPECT_EQ(logged.find(told), logged.rfind(told)) << logged;

    const std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    // Allows a difference of one step per channel, since blending and conversion to eight bits may
    // round either way. Alpha is left out of the comparison.
    const auto near = [](const std::vector<int> &pixel, const std::vector<int> &expected) {
        for (u32 i = 0; i < 3; ++i)
            if (std::abs(pixel[i] - expected[i]) > 1) return false;
        return true;
    };
    // Colour x intensity: omni (102, 51, 0), spot (51, 0, 153).
    const std::vector<int> centre = rgba(pixels, SIZE / 2, SIZE / 2), left = rgba(pixels, 14, SIZE / 2),
                           right = rgba(pixels, 50, SIZE / 2), corner = rgba(pixels, 0, 0);
    // At distance 2 the omni quad spans pixels 10.0 to 39.3 and the spot quad 24.7 to 54.0. Column
    // 14 therefore sees only the first, 50 only the second and 32 both: 102 + 51, 51 + 0 and 0 +
    // 153. The sums hold because the output was cleared to black.
    EXPECT_TRUE(near(centre, {153, 51, 153}))
        << "both lights add up: " << testing::PrintToString(centre) << "\n"
        << log.text();
    EXPECT_TRUE(near(left, {102, 51, 0})) << "the omni light alone: " << testing::PrintToString(left);
    EXPECT_TRUE(near(right, {51, 0, 153})) << "the spot light alone: " << testing::PrintToString(right);
    EXPECT_TRUE(near(corner, {0, 0, 0})) << "outside both stays black: " << testing::PrintToString(corner);

    // A light of a type the modifier does not list is told of too.
    generator = "spot_only";
    // This generator has no clear, so it draws on top of the earlier result; only the log is
    // examined from here on.
    on_render_thread(ri, render);
    EXPECT_NE(
        log.text().find("deferred_shading lists no light type 'omni' in its light_types; omni lights are "
                        "not drawn"),
        std::string::npos)
        << log.text();

    // The hand-made world is shut down on the render thread as well, after the generators that
    // drew from it, and before the application goes away.
    auto release = [&] {
        resource_generator::release_resource_generators(*ri.generators, nullptr, ri.setup.resource_manager,
                                                        ri.device);
        world.shutdown_render_thread(nullptr);
    };
    on_render_thread(ri, release);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A pose without rotation or scale. Positions are row vectors here, so the offset stands in the
// last row.
Matrix4x4 placed(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// The particle's position (POSITION0) projected, each corner of its quad (POSITION1) a tenth of the
// view from it, in the particle's colour (COLOR0, the packed word read as the built-in billboard's).
const char *const BILLBOARD_VS = R"(vs_5_0
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xy : POSITION1
dcl_input v1.xyz : POSITION0
dcl_input v2.xyzw : COLOR0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : COLOR0
dcl_temps 2
mov r0.xyz, v1.xyzx
mov r0.w, l(1.0)
dp4 r1.x, r0.xyzw, cb0[0].xyzw
dp4 r1.y, r0.xyzw, cb0[1].xyzw
dp4 r1.z, r0.xyzw, cb0[2].xyzw
dp4 r1.w, r0.xyzw, cb0[3].xyzw
mul r0.xy, v0.xyxx, l(0.1, 0.1, 0.0, 0.0)
mad o0.xy, r0.xyxx, r1.wwww, r1.xyxx
mov o0.zw, r1.zzzw
mov o1.xyz, v2.zyxz
mul o1.w, v2.wwww, v2.wwww
ret
)";
using game_data::VERTEX_COLOUR_PS;

// Three clouds, each bursting one particle at its point on the first update, which lives as long
// as the effect; each cloud's billboard has no material and outputs the position (float3) and a
// constant packed colour (alpha, red, green, blue from the high byte).
std::string three_billboards(const Vector3 (&points)[3], const u32 (&colours)[3]) {
    ParticleEffectWriter w;
    w.duration = 100.0f;
    for (u32 i = 0; i < 3; ++i) {
        // A reference into the writer: what is set on it below becomes part of the effect, and a
        // new cloud is begun in each round.
        ParticleEffectWriter::Cloud &c = w.cloud();
        c.capacity = 2;
        c.position_channel = c.channel(16);
        c.state_size = 8;
        // Elements 12 to 14 are the last row of the 4 x 4 pose, its offset. The spawn record's
        // zeros add nothing to it, so the particle appears exactly at the given point.
        c.local_pose[12] = points[i].x;
        c.local_pose[13] = points[i].y;
        c.local_pose[14] = points[i].z;
        c.spawn(4, ParticleEffectWriter::Record().word(c.position_channel).reals({0, 0, 0, 0, 0, 0}));
        ParticleEffectWriter::Record burst = ParticleEffectWriter::Record().word(0).real(0.0f).word(1);
        // The record has ten burst entries of a time and a count. The first emits one particle at
        // time 0; the other nine are set to 1e9 with a count of 0, far beyond the effect's
        // duration of 100, so they never add one.
        for (u32 k = 1; k < 10; ++k)
            burst.real(1e9f).word(0);
        c.simulate(13, burst.word(i));
        ParticleEffectWriter::Visualizer &v = c.visualizer(0);
        v.vertex_channel_count = 2;
        // 12 bytes of position and 4 of colour. The two outputs below write at offsets 0 and 12,
        // so size, offsets and the channel list in the head have to agree.
        v.vertex_size = 16;
        // Six zero words come first, then the channel count of 2, then five words per channel,
        // beginning with semantic and type: 0 and 2 for the position, 5 and 4 for the colour.
        v.head = ParticleEffectWriter::Record()
                     .word(0) // no material: the built-in shader
                     .word(0)
                     .word(0)
                     .word(0)
                     .word(0)
                     .word(0)
                     .word(2)
                     .word(0) // position: float3
                     .word(2)
                     .word(0)
                     .word(0)
                     .word(0)
                     .word(5) // colour: four bytes
                     .word(4)
                     .word(0)
                     .word(0)
                     .word(0);
        v.output(0, ParticleEffectWriter::words({c.position_channel, 0}));
        v.output(2, ParticleEffectWriter::words({colours[i], 12}));
    }
    // The string is built from a range, not from a C string, so the many zero bytes inside the
    // data are kept.
    const std::vector<u8> bytes = w.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// A world with the "quad" unit's camera at the origin and the viewport "main", stepped as a game
// steps it: each frame hands the render thread the records and the view, then the particle step.
struct ParticleScene {
    // The scene only refers to the application, so it has to be closed before the application
    // shuts down.
    Application &application;
    RenderInterface &ri;
    World *world;
    // Both pointers stay null if the constructor cannot spawn the unit or find the viewport's
    // template; ready() reports that.
    Unit *unit = nullptr;
    Viewport *viewport = nullptr;
    // Working arrays for the particle step, kept as members so that they are carried from one
    // frame to the next.
    Array<u8> requests{memory_globals::default_allocator()};
    Array<u32> offsets{memory_globals::default_allocator()};

    // `ri` and `world` are initialized in the order of their declaration. The template is looked
    // up with a test instead of an assertion, because a constructor cannot use googletest's fatal
    // assertions.
    explicit ParticleScene(Application &a)
        : application(a), ri(*a.render_interface), world(a.new_world(nullptr, WorldConfig(), "main")) {
        unit = world->spawn_unit(1, IdString64("quad"), IdString64(u64(0)), camera::identity());
        if (ViewportTemplate *t = ri.find_viewport_template(IdString32("main")))
            viewport = world->create_viewport(*t, IdString32("main"));
    }
    // Must be checked before frame(), which reads the unit's first camera and the viewport without
    // testing them.
    bool ready() const { return unit && viewport; }
    ParticleWorld &particles() { return *world->particle_world; }
    // Advances the world by a thirtieth of a second. The order matters: the records go to the
    // render thread, then the view, then the request for the particle update; only after the fence
    // are the results read back on this side.
    void frame(float time) {
        ri.update_world_state(world, double(time), 1.0f / 30.0f);
        ri.render_world(world, unit->cameras[0]->reference.id, RenderObjectReference::NOT_REGISTERED,
                        viewport->render_handle, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);
        ri.update_world_particles(world);
        ri.wait_for_fence(ri.create_fence(), false, false);
        // The fence has finished every particle update asked for.
        particles().update(requests, offsets, world->particle_updates);
    }
    // Copes with a scene that was only partly set up. The last state update passes the destroyed
    // records on before the world is released.
    void close() {
        if (viewport) world->destroy_viewport(viewport);
        if (unit) world->destroy_unit(unit);
        ri.update_world_state(world, 0.0, 0.0f);
        application.release_world(world);
    }
};

// Follows an effect from packaged data to pixels and back to an empty screen after its
// destruction. It covers both the drawing and the report to the world that the effect has ended.
TEST_F(D3D12ApplicationTest, ParticlesReachTheOutputsPixelsUntilDestroyed) {
    // The unit brings the camera (at the origin, looking down +y); its own quad stands behind it.
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    const Vector3 points[3] = {{-1.5f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {1.5f, 5.0f, 0.0f}};
    // 0xFFFF0000 lies in memory as the bytes 00, 00, FF, FF. The shader therefore reads blue,
    // green, red, alpha, and its zyx swizzle puts red back in front.
    const u32 colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFFFFFF00}; // red, green, yellow
    const u64 compatible = IdString64("test_data").id();
    // The effect names no material, so it is drawn with the shader of "billboard:VERTEX_COLOR";
    // that exact name has to be in the package.
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(RENDER_CONFIG)}}},
                    {"boot",
                     {{"material", "quad_colour", text(quad_material(compatible))},
                      {"material", "billboard:VERTEX_COLOR",
                       text(quad_material(compatible, "billboard:VERTEX_COLOR", "billboard_shader",
                                          VERTEX_COLOUR_PS, 0, false, BILLBOARD_VS))},
                      {"unit", "quad", text(quad_unit(-5.0f))},
                      {"particles", "three", three_billboards(points, colours)}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    ParticleScene scene(application);
    ASSERT_TRUE(scene.ready()) << log.text();
    ParticleWorld &particles = scene.particles();
    // Created at the origin without rotation, so the clouds' own poses alone decide where the
    // particles are.
    const ParticleId id = particles.create_particles(IdString64("three").id(), placed(0, 0, 0));
    const auto frame = [&](float time) { scene.frame(time); };
    for (u32 f = 0; f < 4; ++f)
        frame(float(f) / 30.0f);

    // Each point projects 0.549 of the half width from the centre: pixels 14.4, 32 and 49.6.
    std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    const std::vector<int> GREEN = {0, 255, 0, 255}, YELLOW = {255, 255, 0, 255};
    EXPECT_EQ(rgba(pixels, 14, SIZE / 2), RED) << log.text();
    EXPECT_EQ(rgba(pixels, 32, SIZE / 2), GREEN);
    EXPECT_EQ(rgba(pixels, 49, SIZE / 2), YELLOW);
    // Samples 23 and 41 lie about midway between neighbouring centres, (14.4 + 32) / 2 = 23.2 and
    // (32 + 49.6) / 2 = 40.8; 5 and 58 lie outside the outer two. Blue there proves three separate
    // quads.
    for (u32 x : {5u, 23u, 41u, 58u})
        EXPECT_EQ(rgba(pixels, x, SIZE / 2), BLUE) << "between the particles at " << x;
    EXPECT_EQ(rgba(pixels, SIZE / 2, 20), BLUE) << "above them";
    EXPECT_TRUE(particles.are_particles_playing(id));

    particles.destroy_particles(id);
    // Time continues where the first frames stopped. Several frames give the destruction time to
    // reach the render thread and the report time to come back.
    for (u32 f = 4; f < 8; ++f)
        frame(float(f) / 30.0f);
    pixels = read_output(ri);
    for (u32 x : {14u, 32u, 49u})
        EXPECT_EQ(rgba(pixels, x, SIZE / 2), BLUE) << "cleared at " << x;
    // The id may still be asked about after the effect is gone; the answer is then that it does
    // not play.
    EXPECT_FALSE(particles.are_particles_playing(id)) << "reported finished";

    scene.close();
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The view's 64 x 64 colour target, cleared to blue, and a 256 x 256 depth target for the shadow.
const char *const SHADOW_CONFIG = R"(
compatible_with = "test_data"
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 0, 0, 1] }
    { name = "shadow_map" type = "render_target" width = 256 height = 256 format = "SHADOW_MAP" }
]
layer_configs = { simple = [{ name = "mesh" render_targets = "output" }] }
)";

// One slice over the first ten units of the view, then the ground drawn over the cleared output.
const char *const SHADOW_GENERATORS = R"(
resource_generators = {
    sun = { modifiers = [
        { type = "fullscreen_pass" output = "output" clear_flags = "SURFACE" }
        { type = "cascaded_shadow_mapping" light_direction = "sun_direction"
          slices = [{ output = "shadow_map" depth_start = 0.1 depth_end = 10 viewport = [0, 0, 1, 1]
                      expose_world_to_shadow = "world_to_shadow" }] }
        { type = "mesh_renderer" unit_resource = "ground" mesh = "ground" shader = "ground" output = "output" }
    ] }
}
)";

// Positions times world_view_proj, for depth only.
const char *const CASTER_VS = R"(vs_5_0
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
dcl_temps 1
mov r0.xyz, v0.xyzx
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[0].xyzw
dp4 o0.y, r0.xyzw, cb0[1].xyzw
dp4 o0.z, r0.xyzw, cb0[2].xyzw
dp4 o0.w, r0.xyzw, cb0[3].xyzw
ret
)";

// The ground is drawn where it lies: its positions are world positions, which world_to_shadow
// (cb0[4-7]) takes to the slice's (u, v, depth).
const char *const RECEIVER_VS = R"(vs_5_0
dcl_constantbuffer cb0[8], immediateIndexed
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyz : TEXCOORD0
dcl_temps 1
mov r0.xyz, v0.xyzx
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[0].xyzw
dp4 o0.y, r0.xyzw, cb0[1].xyzw
dp4 o0.z, r0.xyzw, cb0[2].xyzw
dp4 o0.w, r0.xyzw, cb0[3].xyzw
dp4 o1.x, r0.xyzw, cb0[4].xyzw
dp4 o1.y, r0.xyzw, cb0[5].xyzw
dp4 o1.z, r0.xyzw, cb0[6].xyzw
ret
)";

// White where the stored depth is not nearer the light than the pixel, black where it is by more
// than a thousandth.
const char *const RECEIVER_PS = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyz : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
add r0.x, r0.x, -v1.z
mad_sat o0.xyz, r0.xxxx, l(1000.0, 1000.0, 1000.0, 0.0), l(1.0, 1.0, 1.0, 0.0)
mov o0.w, l(1.0)
ret
)";

// A material drawing one pass in the shader context `context`, outside any layer, without face
// culling: the caster with depth and no pixel shader, the receiver without depth, reading
// world_to_shadow after world_view_proj and point-sampling "shadow_map".
std::string shadow_test_material(const char *name, const char *context, bool receiver) {
    using quad_data::id32;
    enum : u32 { BUFFER_AT = 32, CULL_NONE = 1, POINT_FILTER = 0 };
    // One 4 x 4 matrix of floats takes 64 bytes. The receiver has a second one and so needs 128.
    const u32 buffer_size = receiver ? 128 : 64, shadow_map = id32("shadow_map");
    ShaderBlockWriter w;
    w.selection_id = u32(IdString64(name).id() >> 32);
    w.compatible = {IdString64("test_data").id()};
    // Ties the shader context to the template of the material's own name. The drawing pass chooses
    // by context, so a "shadow_caster" material is not drawn in the "default" one.
    w.records = {{id32(context), 1, {{id32(name), {}}}}};
    ShaderBlockWriter::Template t;
    t.name = id32(name);
    t.passes = {{0, 0, 0}};
    // The constant buffer starts at byte 32. The caster ends at 32 + 64 = 96; the receiver has 16
    // more bytes for its texture entry at 32 + 128 = 160, which makes 176.
    t.data_size = BUFFER_AT + buffer_size + (receiver ? 16 : 0);
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0}}, buffer_size, BUFFER_AT}};
    ShaderBlockWriter::PassProgram pass;
    // Culling is off because the box's triangles are not wound consistently: its bottom and top
    // share the same winding though they face opposite ways.
    pass.states = {{1, 0, CULL_NONE, 0}};
    const ShaderBlockWriter::ConstantBuffer per_object = {id32("per_object"), 0, buffer_size, 0, 0};
    pass.stages[0] = {{assembled(receiver ? RECEIVER_VS : CASTER_VS), 1, {per_object}}};
    if (receiver) {
        t.declarations.push_back({shadow_map, ShaderResourceContext::RESOURCE, BUFFER_AT + buffer_size});
        // Byte 64 is register cb0[4], where RECEIVER_VS expects the second matrix. Declaration,
        // layout, texture and sampler all have to be extended together, since the stage refers to
        // them by name.
        t.layouts[0].variables.push_back({SHADER_MATRIX4X4, 1, id32("world_to_shadow"), 64, 0});
        pass.states.push_back({10, 0, 0, 0}); // no depth
        // Point sampling returns a depth as it was stored. Blending neighbouring texels would give
        // depths that belong to no surface and blur the shadow's edge.
        pass.samplers = {{shadow_map, {{0, 0, POINT_FILTER, 0}}}};
        ShaderBlockWriter::Stage pixel = {assembled(RECEIVER_PS), 1};
        pixel.resources = {{shadow_map, 1, 0, 0, 0}};
        pixel.samplers = {{shadow_map, 0, 0}};
        // Index 0 holds the vertex stage and index 4 the pixel stage; the caster leaves index 4
        // empty because only its depth is wanted.
        pass.stages[4] = {pixel};
    }
    // The template and the pass are handed over only here, so that the receiver's additions above
    // are included.
    w.templates = {t};
    w.sets = {{{{pass}}, 1}};
    MaterialWriter m;
    // Must be the template's name, or the material would refer to something its shader block does
    // not contain.
    m.template_id = id32(name);
    m.shader_block = w.write();
    return text(m.write());
}

// The slice's depth is rendered from the box alone, then the ground compares itself with it. The
// box is drawn in no visible pass, so black pixels can only be its shadow.
TEST_F(D3D12ApplicationTest, ABoxShadowsTheGroundUnderAVerticalLight) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // The ground spans 4 x 4 units at height 0; the unit box stands on it from 0.5 to 1.5, a
    // shadow caster only.
    const std::vector<std::array<float, 3>> box = {
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f},
        {-0.5f, -0.5f, 1.5f}, {0.5f, -0.5f, 1.5f}, {-0.5f, 0.5f, 1.5f}, {0.5f, 0.5f, 1.5f}};
    // Two triangles for each of the six faces: bottom, top and four sides, 36 indices in all.
    const std::vector<u16> box_faces = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5,
                                        2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 3, 5, 5, 3, 7};
    enum : u32 { SHADOW_CASTER = 2 };
    // The two materials serve different contexts. The ground is drawn by the mesh_renderer entry,
    // the box by the shadow pass, through its caster flag and "shadow_caster" material.
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(SHADOW_CONFIG)}}},
                    {"boot",
                     {{"material", "ground", shadow_test_material("ground", "default", true)},
                      {"material", "caster", shadow_test_material("caster", "shadow_caster", false)},
                      {"unit", "ground",
                       text(shape_unit({{-2, -2, 0}, {2, -2, 0}, {-2, 2, 0}, {2, 2, 0}}, {0, 1, 2, 2, 1, 3},
                                       {"ground"}, "ground"))},
                      {"unit", "box", text(shape_unit(box, box_faces, {"box"}, "caster", SHADOW_CASTER))}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    Unit *unit = world->spawn_unit(1, IdString64("box"), IdString64(u64(0)), camera::identity());
    ASSERT_NE(unit, nullptr) << log.text();
    ri.update_world_state(world, 0.0, 0.0f);
    // The generator works on the render thread's counterpart of the world, which is found by
    // comparing the world pointers after the state update. Only the box was spawned; the ground is
    // drawn straight from its unit resource.
    RenderWorld *render_world = nullptr;
    for (const RenderInterface::WorldEntry &e : ri.worlds)
        if (e.world == world) render_world = e.render_world;
    ASSERT_NE(render_world, nullptr);

    // The view looks straight down from 5 units up; the light falls straight down too.
    Allocator &a = memory_globals::default_allocator();
    // The rows are the x, y and z axes and the position. A camera looks along its y axis, here (0,
    // 0, -1), so straight down; its up direction is the world's y.
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 5, 1}}};
    RenderCamera camera(CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                         CameraProjection::FROM_FOV},
                        pose);
    RenderCamera::update_frustum(camera, float(SIZE), float(SIZE), 1.0f);
    ShaderData environment(a);
    // The name has to be the one the generator gives as light_direction, or the modifier would not
    // find the vector.
    environment.add_variable({SHADER_VECTOR3, 1, IdString32("sun_direction").id(), 0, 0});
    environment.finalize();
    const Vector3 down = {0, 0, -1};
    memcpy(environment.value(0), &down, sizeof down);
    const ConfigText generators(SHADOW_GENERATORS);
    // Loading and rendering share one call here, as the generator runs only once.
    auto render = [&] {
        resource_generator::load_resource_generators(*ri.generators, generators["resource_generators"],
                                                     nullptr, ri);
        Array<RenderContext *> contexts(a);
        resource_generator::ModifierRegistry registry(a);
        resource_generator::GeneratorContext g = {};
        g.device = ri.device;
        g.job_manager = application.job_manager;
        g.render_contexts = &contexts;
        g.resource_set = ri.global_resources;
        g.layer_configuration = ri.generators->layers->find(IdString32("simple"));
        g.camera = &camera;
        // The shadow pass looks for its casters in this world.
        g.render_world = render_world;
        g.viewport[2] = g.viewport[3] = 1.0f;
        g.depth_range[1] = 1.0f;
        g.shader_data = &environment;
        g.modifier_registry = &registry;
        g.shader_manager = ri.shader_manager;
        resource_generator::render_generator_by_name(*ri.generators, IdString32("sun").id(),
                                                     u64(1) << resource_generator::ORDER_SHIFT, g);
        ri.device->dispatch_render_contexts(contexts.size(), contexts.data());
        ri.device->release_render_contexts(contexts.data(), contexts.size());
    };
    on_render_thread(ri, render);

    const std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    // The box's shadow covers 5.9 pixels either side of the centre; the ground 23.4.
    const std::vector<int> WHITE = {255, 255, 255, 255}, BLACK = {0, 0, 0, 255};
    // From 5 units up, 0.5 units span 5.9 pixels and 2 units 23.4. An offset of 3 is inside the
    // shadow, 14 is outside it but on the ground, and (2, 2) is 30 pixels from the centre on both
    // axes, past the ground.
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), BLACK) << "under the box\n" << log.text();
    EXPECT_EQ(rgba(pixels, SIZE / 2 + 3, SIZE / 2 - 3), BLACK) << "under the box, off its centre";
    EXPECT_EQ(rgba(pixels, SIZE / 2 + 14, SIZE / 2), WHITE) << "beside it";
    EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2 - 14), WHITE) << "beside it, on the other axis";
    EXPECT_EQ(rgba(pixels, 2, 2), BLUE) << "off the ground";

    auto release = [&] {
        resource_generator::release_resource_generators(*ri.generators, nullptr, ri.setup.resource_manager,
                                                        ri.device);
    };
    on_render_thread(ri, release);
    world->destroy_unit(unit);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// Repeatable test data: step 3 gives 0, 3, 6 up to 27 and then 30 % 29 = 1. The same call made
// later yields the expected bytes, so nothing has to be kept for the comparison.
std::vector<u8> patterned(u64 n, u32 step) {
    std::vector<u8> v(n);
    for (u64 i = 0; i < n; ++i)
        v[i] = u8((i * step) % 29);
    return v;
}

// A font whose two textures are stored in the encoding: compressed (1) or plane-split.
std::string font_bytes(u32 encoding) {
    GlyphFontWriter w;
    // Two glyphs with 'a' mapped to the second, so a lookup that returned the default index 0
    // would be noticed.
    w.glyphs.resize(2);
    w.characters = {{'a', 1}};
    // Texels take 8 bytes: 64 x 4 x 8 = 2048 for the curves and 32 x 2 x 8 = 512 for the bands.
    // The test repeats these sizes and steps, which must stay the same in both places.
    w.curve = {64, 4, encoding, patterned(64 * 4 * 8, 3), std::nullopt};
    w.band = {32, 2, encoding, patterned(32 * 2 * 8, 5), std::nullopt};
    return text(w.bytes());
}

// Writes a name as the engine's messages show it: 16 hexadecimal digits with leading zeros. The
// result has 21 characters, so the buffer of 32 is large enough.
std::string id_text(const char *name) {
    char out[32];
    snprintf(out, sizeof out, "#ID[%016llx]", (unsigned long long)IdString64(name).id());
    return out;
}

// The two fonts hold the same content in different encodings, so both must decode to the same
// texels. The textures are checked in memory and then on the device.
TEST_F(D3D12ApplicationTest, GlyphFontsOfAPackageBecomeTexturesOnTheDeviceAndAreReleased) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"boot\"");
    write_packages(data.folder, {{"boot",
                                  {{"render_config", "boot", config_bytes(RENDER_CONFIG)},
                                   {"slug", "fonts/packed", font_bytes(1)},
                                   {"slug", "fonts/split", font_bytes(GLYPH_TEXELS_PLANE_SPLIT)}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    auto *device = static_cast<D3D12RenderDevice *>(ri.device);
    for (const char *name : {"fonts/packed", "fonts/split"}) {
        SCOPED_TRACE(name);
        // The manager returns an untyped pointer, so the type name "slug" in the lookup is what
        // justifies the cast.
        auto *font = static_cast<GlyphFont *>(
            application.resource_manager->get_void_ptr(IdString64("slug"), IdString64(name)));
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->header, nullptr) << "loaded while rendering";
        EXPECT_EQ(glyph_font_glyph(font->header, 'a'), 1u);
        struct Texture {
            const TextureDescription *t;
            std::vector<u8> texels;
        };
        const Texture textures[] = {{font->curve, patterned(64 * 4 * 8, 3)},
                                    {font->band, patterned(32 * 2 * 8, 5)}};
        for (const Texture &texture : textures) {
            const TextureDescription &t = *texture.t;
            const u8 *texels = static_cast<const u8 *>(t.surfaces[0]);
            EXPECT_EQ(std::vector<u8>(texels, texels + texture.texels.size()), texture.texels);
            D3D12_RESOURCE_DESC desc = {};
            bool created = false;
            // The record belongs to the render thread, so it is examined there, with each link
            // tested before the next is followed. The description is copied out because it is
            // compared on this thread.
            auto look = [&] {
                d3d12_gpu_record *record = device->resources->gpu_record(t.resource.handle);
                created = record && record->resource && record->resource->resource;
                if (created) desc = record->resource->resource->GetDesc();
            };
            on_render_thread(ri, look);
            ASSERT_TRUE(created) << t.format << "\n" << log.text();
            EXPECT_EQ(desc.Width, t.width);
            EXPECT_EQ(desc.Height, t.height);
        }
    }
    application.shutdown();
    // Searched after the shutdown, so that errors raised while the fonts are released count as
    // well.
    EXPECT_EQ(log.text().find("error:"), std::string::npos) << log.text();
}

// Changes a single byte of a valid font and expects the engine to stop with a message that names
// the resource.
TEST_F(D3D12ApplicationTest, ADamagedFontInThePackageEndsTheEngineNamingIt) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"boot\"");
    const std::string good = font_bytes(1);
    std::vector<u8> damaged(good.begin(), good.end());
    // The first page-index entry names a page far past the data.
    const u32 page_index = GlyphFontWriter::header_word(4);
    // The header word holds where the page index begins, counted from the end of the resource
    // header. That is why the header's size is added again when the byte is changed. memcpy avoids
    // reading a number at an address that may not be aligned.
    u32 at;
    memcpy(&at, damaged.data() + page_index, 4);
    damaged[GLYPH_FONT_RESOURCE_HEADER_BYTES + at + 1] = 0x40;
    // An intact font is packed next to the damaged one, so the message has to pick out the right
    // name.
    write_packages(data.folder, {{"boot",
                                  {{"render_config", "boot", config_bytes(RENDER_CONFIG)},
                                   {"slug", "fonts/packed", good},
                                   {"slug", "fonts/damaged", text(damaged)}}}});
    const fs::path bin = data.folder.file("bin");
    // Runs the engine as a process of its own: the crash ends it, and its status and error output
    // can then be examined.
    const EngineRun run = run_in(bin, {copy_engine(bin)}, true);
    EXPECT_EQ(run.status, 0x03) << run.errors; // the low byte of the crash code
    EXPECT_NE(run.errors.find("Corrupt resource: the compiled `slug` data of `" + id_text("fonts/damaged") +
                              "` has a page outside the data"),
              std::string::npos)
        << run.errors;
}

// One particle at (0, 5, 0) drawn by a mesh visualizer: the unit "bar"'s mesh, a bar along x two
// units long, whose node is turned 45 degrees about y (the camera's axis).
std::string bar_particle() {
    ParticleEffectWriter w;
    w.duration = 100.0f;
    ParticleEffectWriter::Cloud &c = w.cloud();
    c.capacity = 2;
    c.position_channel = c.channel(16);
    c.state_size = 8;
    // Only y is set, which places the particle 5 units ahead of the camera, in the middle of the
    // view.
    c.local_pose[13] = 5.0f;
    c.spawn(4, ParticleEffectWriter::Record().word(c.position_channel).reals({0, 0, 0, 0, 0, 0}));
    ParticleEffectWriter::Record burst = ParticleEffectWriter::Record().word(0).real(0.0f).word(1);
    // As with the billboards, one burst at time 0 and nine entries that are never reached.
    for (u32 k = 1; k < 10; ++k)
        burst.real(1e9f).word(0);
    c.simulate(13, burst.word(0));
    ParticleEffectWriter::Visualizer &v = c.visualizer(particle_effect::VISUALIZER_MESH);
    v.vertex_channel_count = 1;
    v.vertex_size = 16;
    // The unit, the mesh, no material overrides, key 0, the overrides' place; then the channel
    // list: the position (semantic 0, float3).
    v.head = ParticleEffectWriter::Record()
                 .word(u32(IdString64("bar").id()))
                 .word(u32(IdString64("bar").id() >> 32))
                 .word(IdString32("bar").id())
                 .word(0)
                 .word(0)
                 .word(0)
                 .word(v.tail_offset())
                 .word(1)
                 .word(0)
                 .word(2)
                 .word(0)
                 .word(0)
                 .word(0);
    v.output(0, ParticleEffectWriter::words({c.position_channel, 0}));
    const std::vector<u8> bytes = w.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// A mesh particle must be drawn with its node's own rotation as well as the particle's position. A
// long, thin bar shows this, since its direction can be read from a few pixels.
TEST_F(D3D12ApplicationTest, AMeshParticleDrawsWithItsNodesTurn) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // 0.785398 is a quarter of pi; sine and cosine are both 0.7071, so the bar lies exactly on the
    // screen's diagonal.
    const float c = std::cos(0.785398f), s = std::sin(0.785398f);
    // The node's local transform: rotation rows (x to (c, 0, s): up and right on screen), no
    // offset, unit scale; its world pose the same turn.
    const float local[15] = {c, 0, s, 0, 1, 0, -s, 0, c, 0, 0, 0, 1, 1, 1};
    // The node has no parent transform to add, so its world pose repeats the local rotation; the
    // two must agree.
    const float world_pose[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    Bytes graph;
    graph.u32s({1}).raw(local, sizeof local).raw(world_pose, sizeof world_pose).u16s({0, 0}).u32s({1000});
    const u64 compatible = IdString64("test_data").id();
    // The bar runs from -1 to 1 along x and is 0.3 high. The camera's own quad stands 5 units
    // behind it, out of view.
    write_packages(data.folder,
                   {{"render", {{"render_config", "render", config_bytes(RENDER_CONFIG)}}},
                    {"boot",
                     {{"material", "quad_colour", text(quad_material(compatible))},
                      {"unit", "quad", text(quad_unit(-5.0f))},
                      {"unit", "bar",
                       text(shape_unit({{-1, 0, -0.15f}, {1, 0, -0.15f}, {-1, 0, 0.15f}, {1, 0, 0.15f}},
                                       {0, 1, 2, 2, 1, 3}, {"bar"}, "quad_colour", 1, graph.data))},
                      {"particles", "bar", bar_particle()}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    ASSERT_NE(window_less_chain(ri), SwapChainBackend::NONE);

    ParticleScene scene(application);
    ASSERT_TRUE(scene.ready()) << log.text();
    const ParticleId id = scene.particles().create_particles(IdString64("bar").id(), placed(0, 0, 0));
    for (u32 f = 0; f < 4; ++f)
        scene.frame(float(f) / 30.0f);

    // A unit at distance 5 spans some 11.7 pixels: the bar reaches about 8 pixels along each
    // diagonal half; drawn unturned it would lie along the middle row instead.
    const std::vector<u8> pixels = read_output(ri);
    ASSERT_FALSE(pixels.empty()) << log.text();
    const u32 m = SIZE / 2;
    EXPECT_EQ(rgba(pixels, m, m), RED) << log.text();
    for (u32 d : {3u, 6u}) {
        // Half the bar is 11.7 pixels long, 8.3 on each axis once turned, so offsets of 3 and 6
        // are on it. It is only 1.8 pixels thick to either side, while (3, 3) across it is 4.2
        // pixels away. Rows count downwards, so up is m - d.
        EXPECT_EQ(rgba(pixels, m + d, m - d), RED) << "up and right along the turned bar, " << d;
        EXPECT_EQ(rgba(pixels, m - d, m + d), RED) << "down and left along it, " << d;
        EXPECT_EQ(rgba(pixels, m + d, m + d), BLUE) << "across it, " << d;
        EXPECT_EQ(rgba(pixels, m - d, m - d), BLUE) << "across it, " << d;
    }
    // Without the turn the bar would cover columns 20.3 to 43.7 of the middle row, and both
    // samples would be red.
    for (u32 x : {m - 8, m + 8})
        EXPECT_EQ(rgba(pixels, x, m), BLUE) << "where the unturned bar would end, " << x;

    scene.particles().destroy_particles(id);
    scene.close();
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test
