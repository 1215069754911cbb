// The Direct3D 11 executable's application: a spawned unit's mesh seen through its camera reaches
// the output's pixels whether the frame runs serially, with or without the instance merger, or
// over deferred contexts on the application's jobs.
#include "application/application/application_test_support.h"
#include "application/plugin/application_api.h"
#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "d3d11_render_device/d3d_device_factory.h"
#include "d3d11_render_device/d3d_instance_merger.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_texture.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "sdlw/window.h"
#include "support/loose_packages.h"
#include "support/quad_unit_writer.h"
#include "support/test_file_system.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// Must equal the width and height written out in RENDER_CONFIG: read_output copies 4 * 64 * 64 =
// 16384 bytes and rgba takes SIZE as the row length, so a larger value here would read past the
// pixels.
const u32 SIZE = 64;
// In the order rgba returns: red, green, blue, alpha. BLUE is how the clear colour [1, 0, 0, 1] of
// the render configuration comes out, RED is what the quad draws.
const std::vector<int> BLUE = {0, 0, 255, 255}, RED = {255, 0, 0, 255};

// Clears the 64 x 64 "output" to blue and draws the layer "mesh" into it; the setting
// "use_deferred_contexts" is declared, off, for a game to override.
const char *const RENDER_CONFIG = R"(
compatible_with = "test_data"
render_settings = { use_deferred_contexts = false }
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

// Points the process-wide render device kind and factory at Direct3D 11 for one test. These are
// globals, so TearDown has to undo them even when a test leaves early through a failed ASSERT.
class D3D11ApplicationTest : public WithGlobalAllocators {
protected:
    void SetUp() override {
        // The application's window on SDL's dummy driver, for this test only: the window tests
        // of this program open real ones.
        const char *driver = getenv("SDL_VIDEODRIVER");
        // Kept apart from the value, so that TearDown can tell a variable that was unset from one
        // that was set to an empty string.
        had_driver = driver != nullptr;
        if (driver) previous_driver = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ULM_REQUIRE_VULKAN();
        FakeGame::install();
        kind = render_device_kind;
        render_device_kind = RENDER_DEVICE_D3D11;
        install_d3d11_render_device();
    }
    void TearDown() override {
        render_device_factory = {nullptr, nullptr, nullptr};
        render_device_modifier_types = nullptr;
        D3DRenderDevice::native_window = nullptr;
        sdlw::set_vulkan_windows(false);
        render_device_kind = kind;
        set_default_game_factory(nullptr);
        // The mode loop of the first test turns the switch off, and an ASSERT that fails there
        // leaves before a later mode turns it on again.
        render_globals::instance_merger_switch() = true;
        if (had_driver)
            setenv("SDL_VIDEODRIVER", previous_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    // Gives the raw bytes of the "output" target, four per pixel and row after row, or an empty
    // vector when the target is not found or the read yields nothing. Callers must check for empty
    // before they index.
    static std::vector<u8> read_output(RenderInterface &ri) {
        const RenderResource *output = ri.global_resources->find(IdString32("output"));
        if (!output) return {};
        auto *device = static_cast<D3DRenderDevice *>(ri.device);
        void *pixels = nullptr;
        auto read = [&] {
            device->wait_for_gpu_idle();
            // The cast from the resource to its description holds only while the resource is the
            // description's first member.
            device->read_texture(*reinterpret_cast<const RenderTargetDescription *>(output),
                                 memory_globals::default_allocator(), &pixels);
        };
        // The lambda writes to the local `pixels` by reference and the next line reads it, so this
        // relies on the call returning only after the lambda has run.
        on_render_thread(ri, read);
        if (!pixels) return {};
        const u8 *bytes = static_cast<const u8 *>(pixels);
        std::vector<u8> out(bytes, bytes + 4 * SIZE * SIZE);
        // Has to be the allocator that was handed to read_texture above; the bytes were copied out
        // first.
        memory_globals::default_allocator().deallocate(pixels);
        return out;
    }
    // A swap chain without a window, made on the render thread; NONE when it failed.
    static u32 windowless_chain(RenderInterface &ri) {
        u32 chain = SwapChainBackend::NONE;
        auto make_chain = [&] {
            chain = static_cast<D3DRenderDevice *>(ri.device)->create_swap_chain(0, SIZE, SIZE, false);
        };
        on_render_thread(ri, make_chain);
        return chain;
    }
    // Swaps the stored blue, green, red, alpha bytes into red, green, blue, alpha. Pixel (20, 20)
    // starts at byte 4 * (20 * 64 + 20) = 5200; stored bytes 255, 0, 0, 255 come back as {0, 0,
    // 255, 255}, which is BLUE.
    static std::vector<int> rgba(const std::vector<u8> &bgra, u32 x, u32 y) {
        const u8 *p = bgra.data() + 4 * (y * SIZE + x);
        return {p[2], p[1], p[0], p[3]};
    }

    // TearDown assigns this in any case, so the initial value counts only if SetUp ends before it
    // has saved the real one.
    RenderDeviceKind kind = RENDER_DEVICE_D3D12;
    bool had_driver = false;
    std::string previous_driver;
    LogCapture log;
};

// Starts the application once, spawns one unit and renders the same world in four modes, comparing
// the same four pixels each time. Since world, unit and viewport stay the same, a difference
// between modes comes from the path the frame took.
TEST_F(D3D11ApplicationTest, AUnitsMeshReachesTheOutputSeriallyWithOrWithoutTheMergerAndDeferred) {
    // Units come online with the physics system, which starts after the render configuration.
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // The package names "render" and "boot" have to match the two settings in the data folder's
    // text above, and "quad" is the name spawn_unit asks for below.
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
    auto *device = static_cast<D3DRenderDevice *>(ri.device);
    ASSERT_EQ(device->job_manager, application.job_manager);
    const u32 chain = windowless_chain(ri);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    // A pointer to the table's own entry: the loop writes through it to change the path between
    // frames without loading the configuration again.
    render_settings::Entry *deferred =
        render_settings::find(render_globals::settings(), IdString32("use_deferred_contexts").id());
    ASSERT_NE(deferred, nullptr) << "the render configuration's setting is in the table";

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    Unit *unit = world->spawn_unit(1, IdString64("quad"), IdString64(u64(0)), camera::identity());
    ASSERT_NE(unit, nullptr) << log.text();
    ViewportTemplate *view_template = ri.find_viewport_template(IdString32("main"));
    ASSERT_NE(view_template, nullptr) << log.text();
    Viewport *viewport = world->create_viewport(*view_template, IdString32("main"));

    // The last mode repeats the first, to show that a frame over deferred contexts leaves nothing
    // behind that spoils a serial one.
    struct Mode {
        const char *what;
        bool merger, deferred;
    } modes[] = {{"serial, merger on", true, false},
                 {"serial, merger off", false, false},
                 {"deferred contexts", true, true},
                 {"serial again", true, false}};
    for (const Mode &m : modes) {
        render_globals::instance_merger_switch() = m.merger;
        deferred->value.set_bool(m.deferred);
        // Taken before the frame because the pool may keep its contexts: in "serial again" it can
        // still hold those of the deferred frame, so a serial frame is held to no growth and not
        // to an empty pool.
        const u32 pooled = device->deferred_pool.size();
        // Comes before render_world in each round, so that the frame is drawn from the world's
        // current state; in the first round that includes the unit just spawned.
        ri.update_world_state(world, 0.0, 0.0f);
        ri.render_world(world, unit->cameras[0]->reference.id, RenderObjectReference::NOT_REGISTERED,
                        viewport->render_handle, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);
        const std::vector<u8> pixels = read_output(ri);
        ASSERT_FALSE(pixels.empty()) << m.what << log.text();
        EXPECT_EQ(rgba(pixels, SIZE / 2, SIZE / 2), RED) << m.what << "\n" << log.text();
        // Together with pixel 14 below this brackets the quad's left edge: the edge lies to the
        // right of pixel 14 and no further right than pixel 20.
        EXPECT_EQ(rgba(pixels, 20, 20), RED) << m.what << ": just inside the quad";
        EXPECT_EQ(rgba(pixels, 0, 0), BLUE) << m.what << ": a corner has the clear colour";
        EXPECT_EQ(rgba(pixels, 14, 32), BLUE) << m.what << ": just left of the quad";
        if (m.deferred)
            EXPECT_GT(device->deferred_pool.size(), 0u) << "the frame went over deferred contexts";
        if (!m.deferred) EXPECT_EQ(device->deferred_pool.size(), pooled) << m.what;
    }

    // Taken apart from the inside out: viewport and unit while their world exists, one more state
    // update after they are gone, then the world, and the application last.
    world->destroy_viewport(viewport);
    world->destroy_unit(unit);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

// The plug-ins' render-interface table hands out this device's own objects.
TEST_F(D3D11ApplicationTest, PluginTableEntriesGiveTheDevicesObjects) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    // Only the render configuration is written, because this test looks at the "output" target and
    // the swap chain and spawns no unit.
    write_packages(data.folder, {{"render", {{"render_config", "render", config_bytes(RENDER_CONFIG)}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    auto *device = static_cast<D3DRenderDevice *>(ri.device);
    const u32 chain = windowless_chain(ri);
    ASSERT_NE(chain, SwapChainBackend::NONE);

    auto *api = static_cast<RenderInterfaceApi *>(get_engine_api(RENDER_INTERFACE_API_ID));
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->null_a(), static_cast<void *>(device->device));
    EXPECT_NE(api->swap_chain_word(chain), 0u);
    // The word is the swap chain's pointer widened to 64 bits. An unknown number gives 0, which is
    // why the check above for a non-zero word matters: without it two null results would compare
    // equal.
    EXPECT_EQ(api->swap_chain_word(chain), u64(uintptr_t(device->swap_chain(chain))));
    EXPECT_EQ(api->swap_chain_word(chain + 7), 0u) << "no such swap chain";
    // The back buffer has one mip: the view number counts slices.
    EXPECT_EQ(api->null_b(0, 0), 0u);
    // With one mip in each slice, view 3 is mip 0 of slice 3, so the number comes back unchanged.
    EXPECT_EQ(api->null_b(3, 0), 3u);

    const RenderResource *output = ri.global_resources->find(IdString32("output"));
    ASSERT_NE(output, nullptr);
    const D3DRenderTarget *target = device->resources->render_target(output->handle);
    ASSERT_NE(target, nullptr);
    // The caller supplies the storage and gets the same address back. The three slots are, in
    // order, the texture, its view and its sRGB view.
    void *record[3] = {};
    EXPECT_EQ(api->api_texture_2d(record, output), static_cast<void *>(record));
    EXPECT_NE(record[0], nullptr);
    EXPECT_EQ(record[0], static_cast<void *>(target->resource->resource));
    EXPECT_NE(record[1], nullptr);
    EXPECT_EQ(record[1], static_cast<void *>(target->view.object));
    // Compared without a check for null, unlike the first two: a target that has no sRGB view
    // passes with null on both sides.
    EXPECT_EQ(record[2], static_cast<void *>(target->srgb_view.object));

    application.shutdown();
}

} // namespace
} // namespace tarrowen::test
