/*
 * Follows callback objects from registration on the proxy to their release in the render world.
 * Registering, destroying and the hand-written volume records go into the proxy's current buffer;
 * apply() hands that buffer to the world, which creates, changes or removes the render-side
 * objects. The plain callbacks append their names to one shared list, so a test can compare the
 * exact order of calls. The volumetric tests send their records the same way, then read the
 * object's data and the shader values it publishes for a view.
 */
#include "application/rendering/callback_object.h"
#include "application/rendering/culled_draw.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/volumetric_render.h"
#include "application/rendering/volumetric_world.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/math_helpers.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// The callbacks are plain functions without access to the fixture, so the list is shared by the
// file. Its address also serves as the user pointer that create hands out.
std::vector<std::string> calls;
// What culling_info reports; a test sets it before it registers the object.
u32 culling_flags_given;

void *create(const CallbackCreationContext &, Allocator &) {
    calls.push_back("create");
    return &calls;
}
void destroy(void *user, Allocator &) {
    // A pointer other than the one create returned gives "destroy?", which makes the comparison of
    // the call list fail.
    calls.push_back(user == &calls ? "destroy" : "destroy?");
}
void create_resources(void *, RenderResourceContext *) {
    calls.push_back("create_resources");
}
void release_resources(void *, RenderResourceContext *) {
    calls.push_back("release_resources");
}
void attach(void *, RenderWorld &) {
    calls.push_back("attach");
}
void view_render(void *, const CallbackViewContext &) {
    calls.push_back("view");
}
void object_render(void *, const CallbackJobContext &job) {
    calls.push_back("draw " + std::to_string(job.slot));
}
void culling_info(void *, CallbackCullingInfo &out) {
    // Zeroed first, so the fields not named below have a known value.
    out = {};
    out.flags = culling_flags_given;
    out.min = {-1, -1, -1, 1};
    out.max = {1, 1, 1, 1};
    out.node = CullableTwin::NO_NODE;
    out.scene_graph_id = 0xFFFFFFFF;
}

// The source is the pointer given to register_object, here the game-side SceneGraph. The copy
// comes from the render allocator of the world that owns the buffer.
void *make_graph(void *source, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderSceneGraph>(world.render_allocator(), world.render_allocator(),
                                      *static_cast<SceneGraph *>(source));
}

class CallbackObjectTest : public WithGlobalAllocators {
protected:
    CallbackObjectTest() {
        // The globals outlive a single test, so the first test in the process sets them up and
        // later ones find them ready.
        if (!render_globals::initialized()) render_globals::init(allocator());
        // Gives the classes their own index as id, so that hand-written records and draw calls can
        // name a class.
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        RenderSceneGraph::class_id = render_object_classes::ids[RENDER_CLASS_RENDER_SCENE_GRAPH];
        world = std::make_unique<RenderWorld>(allocator(), nullptr, nullptr, nullptr);
        proxy.rendering_enabled = 1;
        proxy.current = world->acquire_buffer(0);
        world->proxy = &proxy;
        calls.clear();
    }
    ~CallbackObjectTest() override {
        // The pending buffer goes back while the world still exists; the shutdown then releases
        // the remaining objects before the world is freed. Members of a derived fixture, such as
        // graph, are already gone at this point.
        world->release_buffer(proxy.current);
        world->shutdown_render_thread(nullptr);
        world.reset();
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }
    void apply() {
        StateReflectionBuffer *b = proxy.current;
        // The proxy gets a new buffer before the old one is applied, so anything written from now
        // on waits for the next apply(). The old buffer is released last, since the world reads
        // from it until then.
        proxy.current = world->acquire_buffer(1);
        world->apply(*b, nullptr, nullptr);
        world->release_buffer(b);
    }
    void destroy_object(u32 id) {
        RenderObjectReference r;
        r.id = id;
        proxy.destroy_object(r);
    }
    // Compare the result with NO_SLOT before using it as an index into world->objects.
    u32 slot_of(u32 id) const { return world->slot_by_id_of(id); }

    RenderWorldProxy proxy{allocator(), nullptr, true};
    std::unique_ptr<RenderWorld> world;
};

TEST_F(CallbackObjectTest, CullingFlagsDecideWhichSetsHoldTheObjectUntilItIsDestroyed) {
    struct Case {
        const char *what;
        bool has_info;
        u32 flags;
        u32 unculled, unculled_shadow, default_set, shadow_casters;
    };
    const Case cases[] = {
        {"no culling info: flags 8, nowhere", false, 0, 0, 0, 0, 0},
        {"drawn without culling", true, CullableTwin::CULL_NEVER, 1, 0, 0, 0},
        {"drawn without culling, casting shadows", true,
         CullableTwin::CULL_NEVER | CullableTwin::CULL_SHADOW_CASTER, 1, 1, 0, 0},
        {"culled in the default context", true, CullableTwin::CULL_DEFAULT, 0, 0, 1, 0},
        {"culled, casting shadows", true, CullableTwin::CULL_DEFAULT | CullableTwin::CULL_SHADOW_CASTER, 0, 0,
         1, 1},
    };
    // One world serves the five cases, so a case has to leave the sets empty, or the counts of the
    // next would be off.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        culling_flags_given = c.flags;
        CallbackBlock block = {};
        block.id = 0xFFFFFFFF;
        block.create = create;
        block.destroy = destroy;
        block.create_resources = create_resources;
        block.release_resources = release_resources;
        block.attach = attach;
        block.view_render = view_render;
        block.object_render = object_render;
        if (c.has_info) block.culling_info = culling_info;
        calls.clear();
        proxy.register_callback_object(block, nullptr);
        // Only create runs at registration. create_resources and attach wait until the world
        // applies the buffer.
        EXPECT_EQ(calls, std::vector<std::string>{"create"}) << "on the registering thread";
        apply();
        EXPECT_EQ(calls, (std::vector<std::string>{"create", "create_resources", "attach"}));
        const u32 slot = slot_of(block.id);
        ASSERT_NE(slot, u32(RenderWorld::NO_SLOT));
        const auto &twin = *static_cast<const RenderCallbackObject *>(world->objects[slot]);
        EXPECT_EQ(twin.flags, c.has_info ? c.flags : u32(CullableTwin::CULL_NONE));
        EXPECT_EQ(world->unculled.size(), c.unculled);
        EXPECT_EQ(world->unculled_shadow_casters.size(), c.unculled_shadow);
        EXPECT_EQ(world->default_set.count, c.default_set);
        EXPECT_EQ(world->shadow_casters.count, c.shadow_casters);
        // The object is listed here because it has a view callback; the culling flags play no part
        // in that.
        ASSERT_EQ(world->callback_objects.size(), 1u);

        // The draw kernel's per-object draw reaches the object's own.
        CulledDraw view = {};
        view.objects = world->objects.data();
        RenderContext context(allocator(), nullptr);
        Array<u32> scratch(allocator());
        // Raw storage that never becomes a RenderResourceContext. That is enough because the
        // object_render above reads nothing but the slot.
        alignas(16) u8 unused[sizeof(RenderResourceContext)];
        calls.clear();
        culled_draw::draw_object(view, {slot, render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT]},
                                 context, *reinterpret_cast<RenderResourceContext *>(unused), scratch);
        EXPECT_EQ(calls, std::vector<std::string>{"draw " + std::to_string(slot)});

        calls.clear();
        destroy_object(block.id);
        apply();
        // Resources go first, while the user data they belong to still exists.
        EXPECT_EQ(calls, (std::vector<std::string>{"release_resources", "destroy"}));
        EXPECT_TRUE(world->unculled.empty());
        EXPECT_TRUE(world->unculled_shadow_casters.empty());
        EXPECT_EQ(world->default_set.count, 0u);
        EXPECT_EQ(world->shadow_casters.count, 0u);
        EXPECT_EQ(world->dynamic_shadow_casters.count, 0u);
        EXPECT_TRUE(world->callback_objects.empty());
    }
}

// The block leaves create_resources, attach and the view and draw callbacks null, and apply() has
// to pass over them.
TEST_F(CallbackObjectTest, ShutdownReleasesThenDestroysWhatIsLeft) {
    CallbackBlock block = {};
    block.id = 0xFFFFFFFF;
    block.create = create;
    block.destroy = destroy;
    block.release_resources = release_resources;
    proxy.register_callback_object(block, nullptr);
    apply();
    EXPECT_TRUE(world->callback_objects.empty()) << "no view callback";
    calls.clear();
    // The fixture's destructor calls this a second time, so a repeated shutdown must find nothing
    // left to release.
    world->shutdown_render_thread(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"release_resources", "destroy"}));
}

// The volumetric callback object, fed by hand-made records.
class VolumetricRenderTest : public CallbackObjectTest {
protected:
    VolumetricRenderTest() : graph(allocator(), 3) {
        for (u32 n = 0; n < 3; ++n) {
            // Node n stands at x = 10 n with no rotation, which gives the nodes different poses.
            graph.world[n] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(n) * 10, 0, 0, 1}}};
        }
        RenderObjectReference r;
        proxy.register_object(r, RenderSceneGraph::class_id, make_graph, &graph);
        // The volume records name their graph by this id, so it is stored before a test can call
        // add.
        graph.render_id = r.id;
        VolumetricWorld::make_callback_record(record, &proxy);
        // Brings the graph and the callback object into the world, so that records written later
        // find both.
        apply();
    }
    // Writes the 88-byte record by hand: four words of class, object, node and graph id at 0, the
    // box as minimum and maximum at 24, and b at 64. Changing the record's layout means changing
    // these offsets.
    void add(u32 node, float b) {
        u8 *p = static_cast<u8 *>(proxy.current->create_stream.write(VolumetricWorld::ADD_VOLUME, 88, 8));
        // The bytes that are not filled in below must read as zero.
        memset(p, 0, 88);
        const u32 head[4] = {render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT], record.block.id, node,
                             graph.render_id};
        memcpy(p, head, sizeof head);
        const float box[6] = {-1, -2, -3, 1, 2, 3};
        memcpy(p + 24, box, sizeof box);
        memcpy(p + 64, &b, 4);
    }
    // Four words, the same head as in add; the node and the graph pick the volume.
    void remove(u32 node) {
        u32 *p =
            static_cast<u32 *>(proxy.current->create_stream.write(VolumetricWorld::REMOVE_VOLUME, 16, 8));
        p[0] = render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT];
        p[1] = record.block.id;
        p[2] = node;
        p[3] = graph.render_id;
    }
    volumetric_render::RenderData &data() {
        // Valid once apply() has created the object; before that there is no twin to look up.
        auto *twin = static_cast<RenderCallbackObject *>(world->object_by_id(record.block.id));
        return *static_cast<volumetric_render::RenderData *>(twin->user);
    }
    std::vector<u32> nodes() {
        std::vector<u32> out;
        for (const volumetric_render::Volume &v : data().volumes)
            out.push_back(v.node);
        return out;
    }
    // Renders a view with shader data and returns its volume count.
    float render(ShaderData &view_data) {
        RenderContext context(allocator(), nullptr);
        Array<RenderContext *> contexts(allocator());
        contexts.push_back(&context);
        CallbackViewContext view = {};
        view.render_contexts = &contexts;
        view.shader_data = &view_data;
        for (RenderCallbackObject *c : world->callback_objects)
            c->block.view_render(c->user, view);
        const i32 i = view_data.find(volumetric_render::COUNT_NAME, view_data.classes[SHADER_SCALAR].first,
                                     view_data.classes[SHADER_SCALAR].count);
        // A missing variable gives -1, which cannot be mistaken for a count, not even for 0.
        if (i < 0) return -1.0f;
        float count;
        memcpy(&count, view_data.value(u32(i)), 4);
        return count;
    }

    SceneGraph graph;
    VolumetricWorld::CallbackRecord record = {};
};

TEST_F(VolumetricRenderTest, VolumesAreAddedAndRemovedInOrderAndCountedPerView) {
    ASSERT_EQ(world->callback_objects.size(), 1u);
    EXPECT_EQ(world->unculled.size(), 1u) << "always drawn";
    EXPECT_TRUE(world->unculled_shadow_casters.empty());
    add(0, 1.0f);
    add(1, 2.0f);
    add(2, 3.0f);
    add(1, 4.0f);
    apply();
    EXPECT_EQ(nodes(), (std::vector<u32>{0, 1, 2, 1}));
    remove(1);
    remove(7); // matches nothing
    apply();
    // The volumes behind the gap move up: 0, 1, 2, 1 without its first 1 is 0, 2, 1. Filling the
    // gap with the last volume would give 0, 1, 2.
    EXPECT_EQ(nodes(), (std::vector<u32>{0, 2, 1}));
    EXPECT_EQ(data().volumes[2].b, 4.0f) << "the first match went";

    ShaderData view_data(allocator());
    view_data.add_variable({SHADER_SCALAR, 1, IdString32("exposure").id(), ShaderVariable::NO_OFFSET, 0});
    view_data.finalize();
    const float exposure = 0.25f;
    memcpy(view_data.value(0), &exposure, 4);
    EXPECT_EQ(render(view_data), 3.0f);
    EXPECT_EQ(data().buffer.size, 3u * volumetric_render::GPU_VOLUME_SIZE);
    // Looked up again, since publishing the count adds a variable and the index from before need
    // not hold.
    const i32 e = view_data.find(IdString32("exposure").id(), view_data.classes[SHADER_SCALAR].first,
                                 view_data.classes[SHADER_SCALAR].count);
    ASSERT_GE(e, 0);
    EXPECT_EQ(*reinterpret_cast<const float *>(view_data.value(u32(e))), exposure)
        << "the view's own values stay";
    bool bound = false;
    for (const ShaderResourceContext &c : view_data.contexts)
        bound |= c.name == volumetric_render::BUFFER_NAME;
    EXPECT_TRUE(bound);

    remove(0);
    remove(2);
    remove(1);
    apply();
    // The earlier render left 3 in the same shader data, so 0 also proves that the old count was
    // overwritten.
    EXPECT_EQ(render(view_data), 0.0f) << "no volume still sets the count";
}

TEST(VolumetricRender, TheGpuRecordStartsWithTheInverseNodePose) {
    volumetric_render::Volume v = {};
    v.min = {-1, -2, -3};
    v.max = {1, 2, 3};
    v.a = {4, 5, 6};
    v.b = 7;
    v.c = 8;
    v.d = {9, 10, 11};
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    // Left uninitialised, so the zeros expected in the padding must have been written by the
    // function.
    float out[32];
    volumetric_render::write_gpu_volume(reinterpret_cast<u8 *>(out), v, pose);
    // The pose moves by +5 along x, so its inverse moves by -5; element 12 is the first of the
    // fourth row.
    EXPECT_EQ(out[12], -5.0f) << "the inverse's translation";
    // Four rows of four floats follow the matrix: min with b, max with c, then a and d, each
    // padded with 0.
    const float rest[16] = {-1, -2, -3, 7, 1, 2, 3, 8, 4, 5, 6, 0, 9, 10, 11, 0};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(out[16 + i], rest[i]) << i;
}

} // namespace
} // namespace tarrowen::test
