// The Direct3D 12 executable's application on vkd3d: its render interface opens the device with
// the application's jobs, and a world rendered through a viewport reaches the output's pixels.
#include "application/application/application_test_support.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "d3d12_render_device/device/d3d12_device_factory.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "sdlw/window.h"
#include "support/dummy_video_driver.h"
#include "support/exploded_database_writer.h"
#include "support/material_writer.h"
#include "support/shader_block_writer.h"
#include "support/unit_writer.h"

#include <memory>

namespace tarrowen::test {
namespace {

const u32 SIZE = 64;

// A compiled resource of the boot package "boot".
struct Resource {
    const char *type, *name;
    std::string bytes;
};

// A package and the compiled resources it lists.
struct Package {
    const char *name;
    std::vector<Resource> resources;
};

// Loose data beside the executable ("bin"): the packages and every resource they list.
void write_packages(const TempDirectory &folder, const std::vector<Package> &packages) {
    ExplodedDatabaseFixture index;
    std::vector<Resource> files;
    for (const Package &p : packages) {
        std::string listing = u32_bytes(u32(p.resources.size()));
        for (const Resource &r : p.resources)
            listing += u64_bytes(IdString64(r.type).id()) + u64_bytes(IdString64(r.name).id());
        listing += '\0';
        files.insert(files.end(), p.resources.begin(), p.resources.end());
        files.push_back({"package", p.name, listing});
    }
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

// The compiled data of a unit "quad": one node carries a camera looking down +y and a mesh whose
// quad stands across that axis at y = 2, half a unit either side. Its material "quad_colour"
// embeds the shader that draws it: positions times world_view_proj, in green.
const char *const MESH_CONFIG = R"(
compatible_with = "test_data"
global_resources = [
    { name = "output" type = "render_target" width = 64 height = 64 format = "R8G8B8A8"
      clear_color = [1, 1, 0, 0] }
]
layer_configs = {
    simple = [
        { name = "clear" render_targets = "output" clear_flags = "SURFACE" }
        { name = "mesh" render_targets = "output" }
    ]
}
viewports = { main = { layer_config = "simple" output_rt = "output" } }
)";

const char *const TRANSFORM_VS = R"(vs_5_0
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
const char *const GREEN_PS = R"(ps_5_0
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 1.0, 0.0, 1.0)
ret
)";

std::vector<u8> assembled(const char *source) {
    Array<u8> code(memory_globals::default_allocator());
    char error[160] = {};
    EXPECT_TRUE(dxbc::assemble(source, code, error, sizeof error)) << error;
    return std::vector<u8>(code.begin(), code.end());
}

std::string text(const std::vector<u8> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

u32 id32(const char *s) {
    return IdString32(s).id();
}

// The material's shader block: one template with one pass in layer "mesh", selected for the
// "default" context. Its data is the per-object buffer's binding record, then the buffer itself.
std::vector<u8> quad_shader_block() {
    enum : u32 { BUFFER_AT = 32, BUFFER_SIZE = 64 };
    ShaderBlockWriter w;
    // A material's shaders go by the upper half of its resource name.
    w.selection_id = u32(IdString64("quad_colour").id() >> 32);
    w.compatible = {IdString64("test_data").id()};
    w.records = {{id32("default"), 1, {{id32("quad_shader"), {}}}}};
    ShaderBlockWriter::Template t;
    t.name = id32("quad_shader");
    t.passes = {{id32("mesh"), 0, 0}};
    t.data_size = BUFFER_AT + BUFFER_SIZE;
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0}}, BUFFER_SIZE, BUFFER_AT}};
    w.templates = {t};
    ShaderBlockWriter::PassProgram pass;
    pass.states = {{1, 0, D3D12_CULL_MODE_NONE, 0}, {10, 0, 0, 0}}; // no culling, no depth
    pass.stages[0] = {{assembled(TRANSFORM_VS), 1, {{id32("per_object"), 0, BUFFER_SIZE, 0, 0}}}};
    pass.stages[4] = {{assembled(GREEN_PS), 1}};
    w.sets = {{{{pass}}, 1}};
    return w.write();
}

std::vector<u8> quad_unit() {
    const float y = 2.0f;
    const float positions[4][3] = {{-0.5f, y, -0.5f}, {0.5f, y, -0.5f}, {-0.5f, y, 0.5f}, {0.5f, y, 0.5f}};
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    const float bounds[7] = {-0.5f, y, -0.5f, 0.5f, y, 0.5f, 1.0f};
    MeshRecord geometry;
    MeshRecord::Stream stream;
    stream.bytes.assign(reinterpret_cast<const u8 *>(positions), reinterpret_cast<const u8 *>(positions + 4));
    stream.stored_words = {0, 12, 0, 4}; // update mode, stride, -, vertex count
    geometry.streams = {stream};
    geometry.channels = {{0, 2, 0, 0, 0}};    // POSITION as float3 from stream 0
    geometry.stored_index_words = {0, 0, 6, 0}; // update mode, 16-bit, index count, -
    geometry.index_bytes.assign(reinterpret_cast<const u8 *>(indices), reinterpret_cast<const u8 *>(indices + 6));
    geometry.ranges = {{0, 0, 2, 0}}; // slot 0, from primitive 0, two triangles
    memcpy(geometry.bounds.data(), bounds, sizeof bounds);
    geometry.materials = {id32("surface")};

    UnitWriter w;
    w.geometries = {geometry};
    w.graph = identity_scene_graph_record();
    UnitMeshRecord mesh;
    mesh.name = id32("quad");
    mesh.flags = 1; // culled in the default context
    memcpy(mesh.bounds.data(), bounds, sizeof bounds);
    w.meshes = {mesh};
    w.cameras = {UnitCameraRecord{id32("eye"), 0, 0.1f, 100.0f, 1.0f, 1}};
    w.materials = {{id32("surface"), IdString64("quad_colour").id()}};
    return w.write();
}

std::vector<u8> quad_material() {
    MaterialWriter w;
    w.template_id = id32("quad_shader");
    w.shader_block = quad_shader_block();
    return w.write();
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
    write_packages(data.folder, {{"boot", {{"render_config", "boot", config_bytes(RENDER_CONFIG)}}}});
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

TEST_F(D3D12ApplicationTest, AUnitsMeshRenderedThroughItsCameraReachesTheOutputsPixels) {
    // Units come online with the physics system, which starts after the render configuration.
    DataFolder data("boot_package = \"boot\"\nrender_config = \"render\"");
    write_packages(data.folder, {{"render", {{"render_config", "render", config_bytes(MESH_CONFIG)}}},
                                 {"boot",
                                  {{"material", "quad_colour", text(quad_material())},
                                   {"unit", "quad", text(quad_unit())}}}});
    Options o({data.executable()});
    Application application(*o.options);
    application.run();
    RenderInterface &ri = *application.render_interface;
    ASSERT_TRUE(ri.rendering());
    auto *device = static_cast<D3D12RenderDevice *>(ri.device);
    u32 chain = SwapChainBackend::NONE;
    auto make_chain = [&] { chain = device->create_swap_chain(0, SIZE, SIZE, false); };
    on_render_thread(ri, make_chain);
    ASSERT_NE(chain, SwapChainBackend::NONE);

    World *world = application.new_world(nullptr, WorldConfig(), "main");
    Matrix4x4 pose = camera::identity();
    Unit *unit = world->spawn_unit(1, IdString64("quad"), IdString64(u64(0)), pose);
    ASSERT_NE(unit, nullptr) << log.text();
    ASSERT_EQ(unit->meshes.size(), 1u);
    ASSERT_EQ(unit->cameras.size(), 1u);
    ViewportTemplate *view_template = ri.find_viewport_template(IdString32("main"));
    ASSERT_NE(view_template, nullptr) << log.text();
    Viewport *viewport = world->create_viewport(*view_template, IdString32("main"));
    ri.update_world_state(world, 0.0, 0.0f);
    ri.render_world(world, unit->cameras[0]->reference.id, RenderObjectReference::NOT_REGISTERED,
                    viewport->render_handle, RenderObjectReference::NOT_REGISTERED, -1.0f, 0);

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
    EXPECT_EQ(rgba(SIZE / 2, SIZE / 2), (std::vector<int>{0, 255, 0, 255})) << "the mesh's colour\n"
                                                                            << log.text();
    EXPECT_EQ(rgba(0, 0), (std::vector<int>{255, 0, 0, 255})) << "a corner has the clear colour";
    memory_globals::default_allocator().deallocate(pixels);

    world->destroy_viewport(viewport);
    world->destroy_unit(unit);
    ri.update_world_state(world, 0.0, 0.0f);
    application.release_world(world);
    application.shutdown();
}

} // namespace
} // namespace tarrowen::test
