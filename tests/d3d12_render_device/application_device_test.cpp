// The Direct3D 12 executable's application on vkd3d: its render interface opens the device with
// the application's jobs, and a world rendered through a viewport reaches the output's pixels.
#include "application/application/application_test_support.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/world/world.h"
#include "d3d12_render_device/device/d3d12_device_factory.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/viewport.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "sdlw/window.h"
#include "support/dummy_video_driver.h"
#include "support/exploded_database_writer.h"

#include <memory>

namespace tarrowen::test {
namespace {

const u32 SIZE = 64;

// A compiled resource of the boot package "boot".
struct Resource {
    const char *type, *name;
    std::string bytes;
};

// Loose data beside the executable ("bin"): the package "boot" listing every resource.
void write_boot_package(const TempDirectory &folder, const std::vector<Resource> &resources) {
    ExplodedDatabaseFixture index;
    std::string package = u32_bytes(u32(resources.size()));
    for (const Resource &r : resources)
        package += u64_bytes(IdString64(r.type).id()) + u64_bytes(IdString64(r.name).id());
    package += '\0';
    std::vector<Resource> files = resources;
    files.push_back({"package", "boot", package});
    u64 file_id = 0x100;
    for (const Resource &r : files) {
        index.entries.push_back({IdString64(r.type).id(), IdString64(r.name).id(), 0, ++file_id, 0});
        const std::string path = "bin/" + ExplodedDatabaseFixture::data_path(file_id);
        mkdir(folder.file("bin/data").c_str(), 0755);
        mkdir(folder.file(path.substr(0, path.rfind('/'))).c_str(), 0755);
        folder.write(path, r.bytes);
    }
    index.sort();
    folder.write("bin/exploded_database.db", index.file());
}

std::string config_bytes(const std::string &text) {
    const ConfigText config(text);
    return std::string(reinterpret_cast<const char *>(config.words.data()), config.words.size() * 4);
}

// A render configuration whose viewport "main" clears the 64 x 64 target "output" to red.
const char *const RENDER_CONFIG = R"(
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 1, 0, 0] }
]
layer_configs = {
    simple = [ { name = "clear" render_targets = "output" clear_flags = "SURFACE" } ]
}
viewports = { main = { layer_config = "simple" output_rt = "output" } }
)";

void *make_viewport_twin(void *source, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderViewport>(world.render_allocator(), *static_cast<Viewport *>(source),
                                    world.render_allocator());
}

// Runs the function on the render thread and waits for it.
template <typename F> void on_render_thread(RenderInterface &ri, F &function) {
    struct Call {
        F *function;
        void *unused;
    } call = {&function, nullptr};
    static_assert(sizeof(Call) == 16);
    ri.run_on_render_thread([](void *data) { (*static_cast<Call *>(data)->function)(); }, &call);
    ri.wait_for_fence(ri.create_fence(), false, false);
}

// Makes new applications open the Direct3D 12 device, as the executable's main does.
class D3D12ApplicationTest : public WithGlobalAllocators {
protected:
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        FakeGame::install();
        kind = render_device_kind;
        render_device_kind = RENDER_DEVICE_D3D12;
        install_d3d12_render_device();
    }
    void TearDown() override {
        render_device_factory = {nullptr, nullptr, nullptr};
        D3D12RenderDevice::native_window = nullptr;
        sdlw::set_vulkan_windows(false);
        render_device_kind = kind;
        set_default_game_factory(nullptr);
    }

    RenderDeviceKind kind = RENDER_DEVICE_D3D11;
    LogCapture log;
};

TEST_F(D3D12ApplicationTest, TheDeviceRecordsOnTheApplicationsJobs) {
    DataFolder data("render_config = \"boot\"");
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    ASSERT_NE(application.render_interface, nullptr);
    ASSERT_TRUE(application.render_interface->rendering());
    auto *device = static_cast<D3D12RenderDevice *>(application.render_interface->device);
    ASSERT_NE(device->dispatcher, nullptr) << "the device opened";
    EXPECT_EQ(device->dispatcher->jobs, application.job_manager);
    EXPECT_EQ(device->render_interface, application.render_interface);
    application.shutdown();
}

TEST_F(D3D12ApplicationTest, AWorldRenderedThroughItsViewportReachesTheOutputsPixels) {
    DataFolder data("boot_package = \"boot\"\nrender_config = \"boot\"");
    write_boot_package(data.folder, {{"render_config", "boot", config_bytes(RENDER_CONFIG)}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    auto *device = static_cast<D3D12RenderDevice *>(ri.device);
    // The dummy video driver's window carries no swap chain: views render for a window-less one.
    u32 chain = SwapChainBackend::NONE;
    auto make_chain = [&] { chain = device->create_swap_chain(0, SIZE, SIZE, false); };
    on_render_thread(ri, make_chain);
    ASSERT_NE(chain, SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    ViewportTemplate *view_template = ri.find_viewport_template(IdString32("main"));
    ASSERT_NE(view_template, nullptr) << log.text();
    auto viewport = std::make_unique<Viewport>(*view_template, memory_globals::default_allocator());
    viewport->template_name = IdString32("main");
    RenderObjectReference ref;
    world->render_proxy()->register_object(ref, Viewport::class_id, make_viewport_twin, viewport.get());
    ri.update_world_state(world, 0.0, 0.0f);
    ri.render_world(world, RenderObjectReference::NOT_REGISTERED, RenderObjectReference::NOT_REGISTERED,
                    ref.id, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);

    const RenderResource *output = ri.global_resources->find(IdString32("output"));
    ASSERT_NE(output, nullptr);
    void *pixels = nullptr;
    auto read = [&] {
        device->wait_for_gpu_idle();
        device->read_back_render_target(output->handle, memory_globals::default_allocator(), &pixels);
    };
    on_render_thread(ri, read);
    ASSERT_NE(pixels, nullptr) << log.text();
    const u8 *bgra = static_cast<const u8 *>(pixels);
    auto rgba = [&](u32 x, u32 y) {
        const u8 *p = bgra + 4 * (y * SIZE + x);
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    EXPECT_EQ(rgba(0, 0), (std::vector<int>{255, 0, 0, 255})) << "a corner has the clear colour\n"
                                                              << log.text();
    EXPECT_EQ(rgba(SIZE / 2, SIZE / 2), (std::vector<int>{255, 0, 0, 255})) << "nothing drawn yet";
    memory_globals::default_allocator().deallocate(pixels);

    world->render_proxy()->destroy(ref);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test
