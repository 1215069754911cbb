/*
 * Renders a viewport with RenderWorld::render_view against a recording device, then reads the
 * recorded command streams to see what was drawn, cleared or uploaded and in which context. The
 * base fixture supplies a world, a viewport and a request; the derived one adds a mesh with a
 * drawable material and a layer configuration. Tests vary the request, the template or the
 * registered objects and compare the device's lists. Objects queued in the proxy must be applied
 * before a render can see them, and shaders are placed into twins by hand, which is possible only
 * after the apply that creates those twins.
 */
#include "application/rendering/render_world_view.h"

#include "application/gui/gui.h"
#include "application/gui/render_gui.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_debug_lines.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/shader_pass_record.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/render_line_object.h"
#include "engine/renderer/resources/shader_description.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/temp_printf.h"
#include "support/captured_log.h"
#include "support/recording_render_device.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

// A negative request means the target's own shape: 1600 / 800 = 2, or 1 when the height is 0 and
// the division has no result. A positive request wins whatever the target's size, even 0 x 0.
TEST(ViewAspectTest, RequestedOrTheTargetsShape) {
    struct Case {
        float requested;
        u32 width, height;
        float aspect;
    } cases[] = {
        {-1.0f, 1600, 800, 2.0f}, {-1.0f, 1600, 0, 1.0f}, {1.5f, 1600, 800, 1.5f}, {0.5f, 0, 0, 0.5f}};
    for (const Case &c : cases)
        EXPECT_EQ(world_view::output_aspect(c.requested, c.width, c.height), c.aspect)
            << c.requested << " " << c.width << "x" << c.height;
}

// Decodes each dispatched stream before passing the call on, so tests can ask what was recorded
// and where. The lists grow over the life of the device, so a test that renders twice sees the
// results of both renders in them.
class ViewDevice : public RecordingRenderDevice {
public:
    using RecordingRenderDevice::RecordingRenderDevice;
    void dispatch_render_contexts(u32 count, RenderContext *const *contexts) override {
        dispatches.push_back(count);
        for (u32 i = 0; i < count; ++i) {
            CommandStream &s = contexts[i]->stream;
            // Reading starts from the first record, wherever the stream's read position was left.
            s.read_position = 0;
            CommandRecord r;
            while (s.next_record(r)) {
                // Stores the context's recorder value, not a count. A list holding the single
                // element 1 thus means one draw, in a context whose recorder value is 1.
                if (r.kind == RENDER_COMMAND_DRAW) draws.push_back(contexts[i]->recorder_value);
                if (r.kind == RENDER_COMMAND_CLEAR) clears.push_back(i);
                if (r.kind == RENDER_COMMAND_UPDATE_CONSTANT_BUFFER) {
                    // The description's 24 bytes, the data offset, then the bytes.
                    const u8 *p = static_cast<const u8 *>(r.payload);
                    u32 size;
                    // The size sits at byte 16 of the 24-byte description, and the data begins
                    // after a further 8 bytes of offset, at 24 + 8 = 32. It is copied out with
                    // memcpy because the payload is a plain byte pointer.
                    memcpy(&size, p + 16, 4);
                    constant_updates.push_back({i, std::vector<u8>(p + 32, p + 32 + size)});
                }
            }
        }
        // The base class still gets the dispatch, after the streams have been read to their end.
        RecordingRenderDevice::dispatch_render_contexts(count, contexts);
    }
    struct ConstantUpdate {
        u32 context; // its position among the dispatched contexts
        std::vector<u8> data;
    };
    std::vector<u32> dispatches;
    std::vector<u32> draws;  // the recorder value of the context each draw went into
    std::vector<u32> clears; // the position of the context each clear went into
    std::vector<ConstantUpdate> constant_updates;
};

// Used for the fixture's viewport and for the extra ones that some tests register. The source has
// to be a Viewport, since the pointer is cast without a check.
void *make_viewport_twin(void *source, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderViewport>(world.render_allocator(), *static_cast<Viewport *>(source),
                                    world.render_allocator());
}

void *make_render_scene_graph(void *source, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderSceneGraph>(world.render_allocator(), world.render_allocator(),
                                      *static_cast<SceneGraph *>(source));
}

// A render world with one viewport of template "main" whose output "target" is a 1600 x 800 render
// target of the device, rendered through a camera at the origin looking down +z... or whichever way
// the default projection looks: the tests place objects relative to the camera's own frame.
class RenderWorldViewTest : public WithGlobalAllocators {
protected:
    RenderWorldViewTest() {
        // What has been reported is remembered outside the fixture. Without the reset, a message
        // already given in an earlier test would stay silent here, and the tests that look for one
        // report would find none.
        world_view::reset_reports();
        if (!render_globals::initialized()) render_globals::init(allocator());
        // Each class id is the enum value itself, so the static class ids below and the
        // comparisons in the tests can use the enumerators directly.
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        RenderSceneGraph::class_id = RENDER_CLASS_RENDER_SCENE_GRAPH;
        MeshObject::class_id = RENDER_CLASS_MESH_OBJECT;
        Light::class_id = RENDER_CLASS_LIGHT;
        Camera::class_id = RENDER_CLASS_CAMERA;
        Viewport::class_id = RENDER_CLASS_VIEWPORT;
        LODObject::class_id = RENDER_CLASS_LOD_OBJECT;
        world = std::make_unique<RenderWorld>(allocator(), nullptr, &jobs, nullptr);
        proxy.rendering_enabled = 1;
        proxy.current = world->acquire_buffer(0);
        world->proxy = &proxy;

        memset(&target, 0, sizeof target);
        // The handle 0x77 is the one the device knows after registration. A test that needs an
        // output the device lacks uses another handle.
        target.resource = {RenderResource::RENDER_TARGET, 0x77};
        target.width = 1600;
        target.height = 800;
        device.register_render_target(target);
        // Width and height of 1 cover the whole output, which is why a camera ends up with the
        // target's full 1600 x 800.
        view_template.rect[2] = view_template.rect[3] = 1.0f;
        view_template.output_rt = IdString32("target");
        // The template keeps the address of the resource, so target has to live as long as the
        // template does. It is declared earlier and therefore destroyed later.
        view_template.resources.set(IdString32("target"), &target.resource);
        // Built once the template has its rectangle, output and resources. Tests that swap a
        // resource afterwards create another viewport from the changed template.
        viewport = std::make_unique<Viewport>(view_template, allocator());
        viewport->template_name = IdString32("main");
        RenderObjectReference ref;
        proxy.register_object(ref, Viewport::class_id, make_viewport_twin, viewport.get());
        viewport_id = ref.id;
        // Brings the viewport's twin into the world, so tests can render without an apply of their
        // own.
        apply();

        request = {};
        request.device = &device;
        request.camera = ViewRequest::NONE;
        request.shadow_cull_camera = ViewRequest::NONE;
        request.viewport = viewport_id;
        request.shading_environment = ViewRequest::NONE;
        // The lambda captures nothing and gets the fixture through the user pointer set below. Any
        // name other than "main" yields null, which is the case the missing-template test relies
        // on.
        request.find_template = [](const void *self, IdString32 name) -> ViewportTemplate * {
            auto *t = static_cast<const RenderWorldViewTest *>(self);
            return name == IdString32("main") ? const_cast<ViewportTemplate *>(&t->view_template) : nullptr;
        };
        request.templates_user = this;
        request.default_context = 0;
        request.swap_chain = 0;
        // Negative, so the aspect follows the output: 1600 / 800 = 2.
        request.aspect = -1.0f;
    }
    ~RenderWorldViewTest() override {
        // The world is taken down in the destructor's body, while the device, the proxy and the
        // jobs are still alive; members are destroyed only afterwards.
        world->shutdown_render_thread(nullptr);
        world.reset();
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }
    void apply() {
        StateReflectionBuffer *b = proxy.current;
        proxy.current = world->acquire_buffer(1);
        world->apply(*b, nullptr, nullptr);
        world->release_buffer(b);
    }

    // Each of these three is built from the one before it, and the world in the constructor is
    // built on the jobs, so their order cannot be changed freely.
    ThreadManager threads{allocator(), "main"};
    ThreadPool pool{2, threads};
    JobManager jobs{pool};
    ViewDevice device{allocator()};
    RenderWorldProxy proxy{allocator(), nullptr, true};
    std::unique_ptr<RenderWorld> world;
    RenderTargetDescription target;
    ViewportTemplate view_template{allocator()};
    std::unique_ptr<Viewport> viewport;
    u32 viewport_id = 0;
    ViewRequest request;
};

TEST_F(RenderWorldViewTest, AnEmptyViewDispatchesOnlyItsOwnContext) {
    RenderCamera camera(CameraProjection{0.1f, 100, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                        camera::identity());
    // The request points at the caller's camera, and render_view writes the output's size and
    // aspect into it. The camera must therefore outlive the call, and its values can be checked
    // afterwards.
    request.explicit_camera = &camera;
    world->render_view(request);
    EXPECT_THAT(device.dispatches, ElementsAre(1u)) << "no visible object: no draw job, no per-job context";
    // The explicit camera took the output's size and aspect.
    EXPECT_EQ(camera.width, 1600.0f);
    EXPECT_EQ(camera.height, 800.0f);
    EXPECT_EQ(camera.aspect, 2.0f);
}

TEST_F(RenderWorldViewTest, WithoutAnyCameraTheDefaultCameraRenders) {
    // The request names neither an explicit camera nor a camera id, and the view still dispatches
    // its own context.
    world->render_view(request);
    EXPECT_THAT(device.dispatches, ElementsAre(1u));
}

TEST_F(RenderWorldViewTest, AMissingTemplateRendersNothingAndIsReportedOnce) {
    // The name is changed on the source object, which is then registered a second time. The new id
    // leads to a twin with the missing name, while the fixture's first twin stays registered under
    // its own id.
    viewport->template_name = IdString32("gone");
    RenderObjectReference ref;
    proxy.register_object(ref, Viewport::class_id, make_viewport_twin, viewport.get());
    apply();
    request.viewport = ref.id;
    CapturedLog log;
    world->render_view(request);
    world->render_view(request);
    EXPECT_TRUE(device.dispatches.empty());
    // Eight hex digits, zero-padded, as the log prints the name's id.
    const std::string id = temp_printf("%08x", IdString32("gone").id());
    EXPECT_NE(log.text.find("Viewport template " + id + " is not loaded"), std::string::npos) << log.text;
    // The first and the last occurrence are at the same position exactly when the text appears
    // once, although the view was rendered twice.
    EXPECT_EQ(log.text.find(id), log.text.rfind(id)) << "reported once";
}

TEST_F(RenderWorldViewTest, AnOutputTheDeviceLacksRendersWithAspectOneAndIsReportedOnce) {
    RenderTargetDescription unknown = target;
    unknown.resource.handle = 0x99;
    view_template.resources.set(IdString32("target"), &unknown.resource);
    // A new viewport, because the fixture's own was built before the template's target was
    // replaced.
    auto other = std::make_unique<Viewport>(view_template, allocator());
    other->template_name = IdString32("main");
    RenderObjectReference ref;
    proxy.register_object(ref, Viewport::class_id, make_viewport_twin, other.get());
    apply();
    request.viewport = ref.id;
    RenderCamera camera(CameraProjection{0.1f, 100, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                        camera::identity());
    request.explicit_camera = &camera;
    CapturedLog log;
    world->render_view(request);
    world->render_view(request);
    // Unlike a missing template, a missing output does not stop the view: each of the two renders
    // dispatches its context. With no known size the aspect falls back to 1.
    EXPECT_THAT(device.dispatches, ElementsAre(1u, 1u));
    EXPECT_EQ(camera.aspect, 1.0f);
    const std::string id = temp_printf("%08x", IdString32("target").id());
    EXPECT_NE(log.text.find("Output target " + id), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(id), log.text.rfind(id)) << "reported once";
}

TEST_F(RenderWorldViewTest, AnLODObjectRegisteredThroughTheProxyEntersTheDefaultSetAndResolvesItsSteps) {
    SceneGraph graph(allocator(), 2);
    RenderObjectReference graph_ref;
    proxy.register_object(graph_ref, RenderSceneGraph::class_id, make_render_scene_graph, &graph);
    graph.render_id = graph_ref.id;
    MeshGeometry geometry(allocator());
    MeshObjectPrototype prototype = {};
    prototype.culling_flags = 1;
    prototype.scene_graph = &graph;
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    memcpy(prototype.bounding_volume, box, sizeof box);
    MeshObject mesh(allocator(), prototype, &geometry);
    // Registered before the LOD object, whose step refers to this mesh; both are still queued when
    // the LOD object is registered.
    proxy.register_mesh(mesh, 0, 0);

    UnitLodObjectDesc description(allocator());
    description.steps.push_back(UnitLodObjectDesc::Step(allocator()));
    // Index 0 points into the mesh array given to register_lod_object, not at an id or a slot.
    // Once the twin exists, the member holds the mesh's slot instead, which the check on the step
    // confirms.
    description.steps[0].indices.push_back(0);
    const float bounds[7] = {-1, -1, -1, 1, 1, 1, 1};
    memcpy(description.bounds, bounds, sizeof bounds);
    description.flags = 1;
    LODObject lod(description, &graph, 1);
    const MeshObject *meshes[1] = {&mesh};
    proxy.register_lod_object(lod, meshes, 1, 0);
    lod.set_visibility(true);
    apply();

    const u32 slot = world->slot_by_id_of(lod.reference.id);
    ASSERT_NE(slot, u32(RenderWorld::NO_SLOT));
    const RenderLODObject &twin = *static_cast<const RenderLODObject *>(world->objects[slot]);
    EXPECT_EQ(twin.steps[0].members[0].object, world->slot_by_id_of(mesh.reference.id));
    // Filters by class because the mesh has an entry in the default set as well. It reads the set
    // anew on each call, so it serves both before and after the visibility change.
    auto lod_entries = [&] {
        std::vector<u32> slots;
        const CullableObjects &set = world->default_set;
        for (u32 i = 0; i < set.count; ++i)
            if (set.words(CullableObjects::RENDER_CLASS)[i] == u32(RENDER_CLASS_LOD_OBJECT))
                slots.push_back(set.words(CullableObjects::HANDLE)[i]);
        return slots;
    };
    EXPECT_THAT(lod_entries(), ElementsAre(slot));
    lod.set_visibility(false);
    apply();
    EXPECT_TRUE(lod_entries().empty());
    // Both twins are removed and the removal applied while the local sources still exist.
    proxy.destroy_object(lod.reference);
    proxy.destroy_object(mesh.reference);
    apply();
}

// One mesh of one batch at the origin, whose material's shader draws in the template's layer slot
// for the "default" pass context (index 1).
class MeshViewTest : public RenderWorldViewTest {
protected:
    // Registers the mesh and applies, then fills in the material's twin by hand. The steps cannot
    // be swapped, since the twin is found through the id that registration gives the material.
    MeshViewTest() : geometry(allocator()), shader(allocator()), layers(allocator()) {
        Material::class_id = RENDER_CLASS_MATERIAL;
        geometry.ranges.push_back({0, 0, 4, 0});
        geometry.materials.push_back(IdString32("wood").id());
        MeshObjectPrototype prototype = {};
        prototype.culling_flags = 1;
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        memcpy(prototype.bounding_volume, box, sizeof box);
        mesh = std::make_unique<MeshObject>(allocator(), prototype, &geometry);
        material = make_new<Material>(allocator(), allocator(), nullptr);
        // Set before register_mesh, because registering the mesh also registers its material;
        // nothing else here gives the material an id.
        mesh->materials[0] = material;
        proxy.register_mesh(*mesh, 0, 0);
        apply();

        memset(&pass, 0, sizeof pass);
        pass.draw_sort_key[0] = u64(1) << 40;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
        RenderMaterial &twin = *static_cast<RenderMaterial *>(world->object_by_id(material->reference.id));
        // Slot 0 is left empty and slot 1 gets the shader. Together with default_context = 1
        // below, this makes the mesh drawable in the default pass.
        twin.instance.slots.push_back({nullptr, nullptr});
        twin.instance.slots.push_back({&shader, nullptr});
        view_template.layer_config = IdString32("layers");
        layers.configurations.push_back(LayerManager::LayerConfig(allocator()));
        // Must equal the template's layer_config, by which the view picks its configuration. The
        // configuration starts with no layers, and tests append what they need.
        layers.configurations[0].name = IdString32("layers");
        request.layer_manager = &layers;
        request.default_context = 1;
    }
    ~MeshViewTest() override {
        // The members of this class, among them the geometry and the shader, are destroyed before
        // the base destructor takes the world down. Destroying the mesh here and applying it
        // removes its twin while they still exist.
        proxy.destroy_object(mesh->reference);
        apply();
    }
    // A camera at distance 10 from the mesh on the axis it looks along, facing it or turned away.
    RenderCamera camera(bool facing) {
        Matrix4x4 pose = camera::identity();
        RenderCamera probe(projection, pose);
        RenderCamera::update_frustum(probe, 100, 100, -1);
        // The near plane's normal is the camera's forward axis.
        const Vector3 forward = {probe.planes[0].a, probe.planes[0].b, probe.planes[0].c};
        // Ten units back along the view axis, which puts the mesh at the origin straight ahead.
        pose.m[3][0] = -10 * forward.x, pose.m[3][1] = -10 * forward.y, pose.m[3][2] = -10 * forward.z;
        if (!facing) {
            // Half a turn about an axis across the view.
            const float f[3] = {fabsf(forward.x), fabsf(forward.y), fabsf(forward.z)};
            // Picks the axis closest to the view direction. If the camera looks along z, k is 2,
            // so rows 2 and 0 change sign and row 1, the axis of the turn, stays. Negating two
            // rows is a rotation; negating one would mirror the pose.
            const u32 k = f[0] > f[1] ? (f[0] > f[2] ? 0 : 2) : (f[1] > f[2] ? 1 : 2);
            for (u32 r : {k, (k + 1) % 3})
                for (u32 c = 0; c < 3; ++c)
                    pose.m[r][c] = -pose.m[r][c];
        }
        return RenderCamera(projection, pose);
    }

    // Shared by the cameras made here and by the shadow camera of the generator test.
    const CameraProjection projection = {0.1f, 100, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0};
    MeshGeometry geometry;
    std::unique_ptr<MeshObject> mesh;
    Material *material;
    ShaderPassRecord pass;
    ShaderObject shader;
    LayerManager layers;
};

TEST_F(MeshViewTest, AVisibleMeshDrawsItsBatchInAJobContextAtTheDefaultPassThenOneDispatch) {
    RenderCamera facing = camera(true);
    request.explicit_camera = &facing;
    world->render_view(request);
    ASSERT_EQ(device.dispatches.size(), 1u);
    // A single dispatch carries both contexts. The number is the count of contexts in that
    // dispatch, not the number of dispatches, which the line above checks.
    EXPECT_EQ(device.dispatches[0], 2u) << "the view's context and one job's";
    EXPECT_THAT(device.draws, ElementsAre(1u));
}

TEST_F(MeshViewTest, AMeshUnderFourPixelsIsDroppedByTheBoxPass) {
    MeshObjectPrototype prototype = {};
    prototype.culling_flags = 1;
    // The box is 0.0002 wide and is seen from a distance of 10, an angle of about 0.00002 radians,
    // far less than a pixel of a 1600 x 800 view.
    const float box[6] = {-1e-4f, -1e-4f, -1e-4f, 1e-4f, 1e-4f, 1e-4f};
    memcpy(prototype.bounding_volume, box, sizeof box);
    MeshObject speck(allocator(), prototype, &geometry);
    speck.materials[0] = make_new<Material>(allocator(), allocator(), nullptr);
    proxy.register_mesh(speck, 0, 0);
    apply();
    RenderMaterial &twin =
        *static_cast<RenderMaterial *>(world->object_by_id(speck.materials[0]->reference.id));
    // The speck gets the same shader as the fixture's mesh, so a missing second draw is due to
    // culling and not to a material that cannot draw.
    twin.instance.slots.push_back({nullptr, nullptr});
    twin.instance.slots.push_back({&shader, nullptr});

    RenderCamera facing = camera(true);
    request.explicit_camera = &facing;
    world->render_view(request);
    EXPECT_THAT(device.draws, ElementsAre(1u)) << "the speck's sphere is in view, its box covers no pixel";
    // The speck is a local object, so its twin and its material's twin are removed from the world
    // before it goes out of scope.
    proxy.destroy_object(speck.materials[0]->reference);
    proxy.destroy_object(speck.reference);
    apply();
}

TEST_F(MeshViewTest, TheSharedConstantBuffersTakeTheViewsValuesInTheViewsContext) {
    ShaderManager shaders(allocator());
    // Points the world at a local manager, so the pointer has to be cleared again before the test
    // ends.
    world->shaders = &shaders;
    // The size takes two floats at offset 0 and the frame number one float at offset 8. That is 12
    // of the buffer's 16 bytes, and the remaining 4 belong to no variable.
    const ShaderVariableDeclaration variables[2] = {
        {SHADER_VECTOR2, 1, IdString32("output_rt_size").id(), 0, 0},
        {SHADER_SCALAR, 1, IdString32("frame_number").id(), 8, 0}};
    ShaderDescription description(allocator());
    description.contexts.push_back(
        {IdString32("per_view").id(), ShaderResourceContext::SHARED_CONSTANT_BUFFER, 0, 0});
    description.buffers.push_back({variables, 2, 16, 0});
    RenderResourceContext *resources = device.allocate_resource_context(false);
    shaders.acquire_shared_buffers(description, resources);
    // An integer frame number that has to arrive in the buffer as the float 7.0.
    world->render_frame = 7;

    RenderCamera facing = camera(true);
    request.explicit_camera = &facing;
    world->render_view(request);
    ASSERT_EQ(device.constant_updates.size(), 1u);
    EXPECT_EQ(device.constant_updates[0].context, 0u) << "the view's own context, before any draw job's";
    float values[3];
    ASSERT_EQ(device.constant_updates[0].data.size(), 16u);
    // Reads the three floats that have a variable behind them and leaves the last 4 of the 16
    // bytes alone.
    memcpy(values, device.constant_updates[0].data.data(), sizeof values);
    EXPECT_THAT(values, ElementsAre(1600.0f, 800.0f, 7.0f));

    shaders.release_shared_buffers(description, resources);
    device.release_resource_context(resources, false);
    world->shaders = nullptr;
}

// The template's generator sees the view's cameras and runs before the draw jobs exist.
TEST_F(MeshViewTest, TheGeneratorRunsWithTheViewsCamerasBeforeTheDraws) {
    struct Seen {
        const RenderCamera *camera = nullptr, *shadow_camera = nullptr;
        u32 contexts = 0;
    };
    // Static because the modifier's callback captures nothing and could not reach an ordinary
    // local. It keeps its value between runs, so it is reset on the next line.
    static Seen seen;
    seen = {};
    resource_generator::init_modifier_types(allocator());
    resource_generator::register_modifier_type(
        {[] { return "probe"; }, [](Allocator &) -> void * { return nullptr; }, [](Allocator &, void *) {},
         [](resource_generator::ExtensionLoadParams *) {}, nullptr,
         [](resource_generator::ExtensionRenderParams *p) {
             // Takes the number of contexts at the moment the generator runs. A draw job started
             // earlier would have added its own context, and the count would exceed 1.
             seen = {p->context->camera, p->context->shadow_camera, p->context->render_contexts->size()};
         }});
    resource_generator::GeneratorTable generators(allocator());
    auto *generator =
        make_new<resource_generator::ResourceGenerator>(generators.allocator, generators.allocator);
    generator->modifiers.push_back(
        make_new<resource_generator::ExtensionModifier>(generators.allocator, 0u, nullptr));
    generators.entries.push_back({IdString32("probe").id(), generator});
    LayerManager::Layer layer = {};
    // The layer names the generator, the table entry with the same id supplies it, and its one
    // modifier calls back into the probe. If a link is missing, seen stays empty.
    layer.resource_generator = IdString32("probe");
    layers.configurations[0].layers.push_back(layer);
    request.generators = &generators;

    RenderCamera facing = camera(true);
    Camera shadow_source(allocator(), nullptr, 0, projection);
    // The shadow camera is named by id, so it needs a twin in the world; the check below compares
    // against that twin and not against the source object.
    proxy.register_camera(shadow_source);
    apply();
    request.explicit_camera = &facing;
    request.shadow_cull_camera = shadow_source.reference.id;
    world->render_view(request);
    EXPECT_EQ(seen.camera, &facing);
    EXPECT_EQ(seen.shadow_camera, world->object_by_id(shadow_source.reference.id));
    EXPECT_EQ(seen.contexts, 1u) << "only the view's context: no draw job has started";
    EXPECT_THAT(device.draws, ElementsAre(1u));

    request.shadow_cull_camera = ViewRequest::NONE;
    world->render_view(request);
    EXPECT_EQ(seen.shadow_camera, &facing) << "none named: the camera itself";
    proxy.destroy_object(shadow_source.reference);
    apply();
    // The generators go before the modifier types, so the modifier is released while the type it
    // was made for is still registered.
    resource_generator::release_resource_generators(generators, nullptr, nullptr, nullptr);
    resource_generator::shutdown_modifier_types(allocator());
}

TEST_F(MeshViewTest, TheViewsOwnContextBindsAndClearsEachLayerBeforeTheDraws) {
    LayerManager::Layer layer = {};
    // The same name as the viewport's output, so the layer binds and clears the fixture's 1600 x
    // 800 target.
    layer.render_targets[0] = IdString32("target");
    layer.clear_flags = 1;
    layers.configurations[0].layers.push_back(layer);
    RenderCamera facing = camera(true);
    request.explicit_camera = &facing;
    world->render_view(request);
    // The entry is a position: 0 is the view's own context, the first one dispatched. The draws
    // list holds recorder values, so its 1 is not a position and the two lists cannot be compared
    // directly.
    EXPECT_THAT(device.clears, ElementsAre(0u));
    EXPECT_THAT(device.draws, ElementsAre(1u));
}

TEST_F(MeshViewTest, ACameraTurnedAwayStartsNoDrawJob) {
    RenderCamera away = camera(false);
    request.explicit_camera = &away;
    world->render_view(request);
    // With the mesh behind the camera nothing is visible, and only the view's own context is
    // dispatched.
    EXPECT_THAT(device.dispatches, ElementsAre(1u));
    EXPECT_TRUE(device.draws.empty());
}

// A drawer's twin is never culled: its lines draw with the camera turned away from everything.
TEST_F(MeshViewTest, AWorldLineObjectsLinesDrawInAJobContextWhereverTheCameraLooks) {
    LineObjectDrawer::class_id = RENDER_CLASS_LINE_OBJECT;
    LineObjectDrawer drawer(allocator(), IdString32("line_object"), 0, 0.95f);
    proxy.register_object(drawer.reference, LineObjectDrawer::class_id, RenderLineObject::make, &drawer);
    apply();
    RenderLineObject &twin = *static_cast<RenderLineObject *>(world->object_by_id(drawer.reference.id));
    // The drawer's twin is given its shader the same way as the fixture's material: an empty slot
    // 0 and the shader in slot 1.
    twin.lines.instance.slots.push_back({nullptr, nullptr});
    twin.lines.instance.slots.push_back({&shader, nullptr});
    RenderCamera away = camera(false);
    request.explicit_camera = &away;
    // Rendered once before any line exists, so the draw found later must come from the lines and
    // not from the twin's mere presence.
    world->render_view(request);
    EXPECT_TRUE(device.draws.empty()) << "no lines, no draw";

    LineObject *o = drawer.create_line_object();
    for (float x : {0.0f, 1.0f, 2.0f})
        o->add_line(0xFFFFFFFF, {x, 0, 0}, {x, 1, 0});
    // Queues the object's lines in the current buffer; the twin's batch holds them after the
    // apply, as 3 lines x 2 ends = 6 vertices.
    LineObject::dispatch(drawer, *proxy.current, *o);
    apply();
    EXPECT_EQ(twin.lines.batch.vertex_count, 6u);
    world->render_view(request);
    EXPECT_THAT(device.draws, ElementsAre(1u));
    // The shader belongs to the fixture and was put there by hand, so it is taken out before the
    // twin is destroyed.
    twin.lines.instance.slots.clear();
    proxy.destroy_object(drawer.reference);
    apply();
    EXPECT_TRUE(world->unculled.empty());
}

// A GUI's twin is never culled; a world GUI that casts shadows is also one of the unculled casters.
TEST_F(MeshViewTest, GuisDrawUnculledAndLeaveTheListsWithTheirTwin) {
    GuiSettings screen = {};
    screen.is_screen = 1;
    screen.scale = {1, 1};
    Gui gui(allocator(), screen, nullptr, &proxy);
    proxy.register_gui(gui);
    // is_screen stays 0, which makes this a GUI in the world, and its shadow_caster flag puts it
    // on the second list as well.
    GuiSettings placed = {};
    placed.shadow_caster = 1;
    placed.width = placed.height = 1;
    placed.pose = camera::identity();
    Gui caster(allocator(), placed, nullptr, &proxy);
    proxy.register_gui(caster);
    apply();
    EXPECT_EQ(world->unculled.size(), 2u);
    ASSERT_EQ(world->unculled_shadow_casters.size(), 1u);
    // The caster list stores slots as handles, so the proxy's id has to be translated before
    // comparing.
    EXPECT_EQ(world->unculled_shadow_casters[0].handle, world->slot_by_id_of(caster.reference.id));

    RenderGui &twin = *static_cast<RenderGui *>(world->object_by_id(gui.reference.id));
    twin.screen_shader.slots.push_back({nullptr, nullptr});
    twin.screen_shader.slots.push_back({&shader, nullptr});
    // One rectangle becomes one batch after the apply. The other GUI receives no content, so the
    // single draw expected below is this one's.
    gui.rect(0, {0, 0, 0, 10, 10, 0, 0xFFFFFFFF});
    apply();
    ASSERT_EQ(twin.batches.size(), 1u);
    RenderCamera away = camera(false);
    request.explicit_camera = &away;
    world->render_view(request);
    EXPECT_THAT(device.draws, ElementsAre(1u));
    // As with the line drawer, the shader placed by hand is removed before the twin goes.
    twin.screen_shader.slots.clear();

    proxy.destroy_object(gui.reference);
    proxy.destroy_object(caster.reference);
    apply();
    EXPECT_TRUE(world->unculled.empty());
    EXPECT_TRUE(world->unculled_shadow_casters.empty());
}

TEST_F(MeshViewTest, TheWorldsOwnDebugLinesDrawIntoTheViewsLastContextAndOnlyTheKeptListStays) {
    // The debug lines are available only after this call, so it has to come before they are
    // touched.
    world->init_render_thread(nullptr);
    RenderWorldDebugLines &debug = *world->debug_lines;
    debug.line_object.lines.instance.slots.push_back({nullptr, nullptr});
    debug.line_object.lines.instance.slots.push_back({&shader, nullptr});
    // One line goes into each list. The first list is emptied for the view and the second is kept,
    // so of the two lines only one is drawn.
    debug.lists[0]->add_line(1, {0, 0, 0}, {1, 0, 0});
    debug.lists[1]->add_line(1, {0, 0, 0}, {0, 1, 0});
    RenderCamera away = camera(false);
    request.explicit_camera = &away;
    world->render_view(request);
    EXPECT_THAT(device.dispatches, ElementsAre(1u)) << "no job context: the view's own is the last";
    EXPECT_THAT(device.draws, ElementsAre(1u));
    EXPECT_EQ(debug.line_object.lines.batch.primitive_count, 1u) << "the first list is emptied for the view";
    // The kept list still holds its line after the render, so a further view would draw it again.
    EXPECT_EQ(debug.lists[1]->lines.size(), 1u);
    // The debug line object takes a fixture-owned shader too, and it lives on until the world is
    // destroyed, after the shader is gone.
    debug.line_object.lines.instance.slots.clear();
}

} // namespace
} // namespace tarrowen::test
