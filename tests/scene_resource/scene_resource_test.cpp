/*
 * Follows a scene resource from load through mesh lookup, bring_online and bring_offline to
 * destroy. SceneWriter builds the bytes and the fixture's load reads them with the test's
 * allocator. bring_online turns cooked bytes into physics meshes and bring_offline releases them;
 * a scene that was not brought online can be destroyed directly. The fixture's tests end by
 * checking that the allocator has no blocks left. The last test loads damaged scenes and checks
 * that the crash report names the scene.
 */
#include "engine/scene_resource/scene_resource.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/scene_resource/skin.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "game_data/scene_writer.h"
#include "render_records.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <deque>
#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::ElementsAre;

namespace {

// Makes meshes that remember what they were made from and how often they were released.
struct FakeFactory : PhysicsMeshFactory {
    struct Mesh : PhysicsMesh {
        std::string made; // "triangle:" or "convex:" and the bytes read
        u32 releases = 0;
        void release() override { ++releases; }
    };
    // Adding at the end of a deque does not move its elements, so the pointers that make has
    // handed out stay valid.
    std::deque<Mesh> meshes;

    // Reads byte by byte until the stream gives no more, so a stream holding t0 is remembered as
    // triangle:t0.
    Mesh *make(const char *kind, PhysicsInputStream &stream) {
        std::string bytes;
        char c;
        while (stream.read(&c, 1) == 1)
            bytes += c;
        meshes.push_back({});
        meshes.back().made = kind + bytes;
        return &meshes.back();
    }
    PhysicsMesh *createTriangleMesh(PhysicsInputStream &s) override { return make("triangle:", s); }
    PhysicsMesh *createConvexMesh(PhysicsInputStream &s) override { return make("convex:", s); }
    PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &) override {
        return nullptr;
    } // none in scenes
};

std::vector<u8> text(const char *s) {
    return std::vector<u8>(s, s + strlen(s));
}

class SceneResourceTest : public WithGlobalAllocators {
protected:
    // The archive, its bytes and the name are gone when this returns, so the scene must hold its
    // own copy of what it keeps. The caller destroys it with the same allocator.
    SceneResource *load(const SceneWriter &w, RenderResourceContext *context = nullptr) {
        ArchiveOver in(a, w.write());
        const IdString64 name("levels/test_scene");
        return scene_resource::load(&name, in.archive, a, context);
    }

    TestAllocator a;
};

TEST_F(SceneResourceTest, SceneWithoutRecordsStillReadsItsGraph) {
    SceneWriter w;
    w.graph = scene_graph_record({{0, 0}, {1, 0}});
    SceneResource *scene = load(w);
    EXPECT_EQ(scene->meshes.size(), 0u);
    EXPECT_EQ(scene->triangle_mesh_ids.size() + scene->convex_mesh_ids.size() + scene->skins.size(), 0u);
    ASSERT_EQ(scene->scene_graph.node_count, 2u);
    EXPECT_EQ(scene->scene_graph.parent(1), 0u);
    EXPECT_EQ(scene->scene_graph.names[1], 1001u);
    scene_resource::destroy(scene, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST_F(SceneResourceTest, FindMeshTakesTheFirstIdAndItsSkin) {
    SceneWriter w;
    // Each pair is a mesh id and a skin id. Id 20 is there twice with different skin ids, so
    // taking the wrong mesh would show in the skin as well.
    w.mesh(10, 0).mesh(20, 5).mesh(30, 9).mesh(20, 0);
    w.skins = {{5, skin_record(1, {3}, {})}, {5, skin_record(2, {3, 7}, {})}};
    SceneResource *scene = load(w);
    ASSERT_EQ(scene->meshes.size(), 4u);
    struct Case {
        u32 id;
        MeshGeometry *mesh;
        Skin *skin;
    };
    // A null skin alone does not mean that the lookup failed: meshes 10 and 30 are found without
    // one.
    const Case cases[] = {
        {99, nullptr, nullptr},                  // no such mesh
        {10, scene->meshes[0], nullptr},         // skin id 0
        {20, scene->meshes[1], scene->skins[0]}, // the first of two meshes, the first of two skins
        {30, scene->meshes[2], nullptr},         // a skin id without a skin record
    };
    for (const Case &c : cases) {
        const SceneResource::MeshLookup found = scene->find_mesh(c.id);
        EXPECT_EQ(found.mesh, c.mesh) << c.id;
        EXPECT_EQ(found.skin, c.skin) << c.id;
    }
    EXPECT_EQ(scene->skins[0]->matrices.size(), 1u);
    scene_resource::destroy(scene, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST_F(SceneResourceTest, PhysicsMeshesAreMadeOnlineAndReleasedOffline) {
    SceneWriter w;
    w.triangle_meshes = {{7, text("t0")}, {8, text("t1")}};
    w.convex_meshes = {{9, text("c0")}};
    SceneResource *scene = load(w);
    ASSERT_EQ(scene->triangle_mesh_data.size(), 2u);
    ASSERT_EQ(scene->convex_mesh_data.size(), 1u);

    // Owns the meshes the scene will point to, so it must live until bring_offline has released
    // them.
    FakeFactory factory;
    // Triangle meshes are made first, then convex ones, each in stored order. The cooked bytes are
    // dropped afterwards, so the scene cannot make the meshes again from its own data.
    scene_resource::bring_online(factory, *scene);
    EXPECT_TRUE(scene->triangle_mesh_data.empty());
    EXPECT_TRUE(scene->convex_mesh_data.empty());
    ASSERT_EQ(factory.meshes.size(), 3u);
    EXPECT_EQ(factory.meshes[0].made, "triangle:t0");
    EXPECT_EQ(factory.meshes[1].made, "triangle:t1");
    EXPECT_EQ(factory.meshes[2].made, "convex:c0");
    ASSERT_EQ(scene->triangle_meshes.size(), 2u);
    EXPECT_EQ(scene->triangle_meshes[1], &factory.meshes[1]);
    ASSERT_EQ(scene->convex_meshes.size(), 1u);
    EXPECT_EQ(scene->convex_mesh_ids[0], 9u);

    scene_resource::bring_offline(*scene);
    EXPECT_TRUE(scene->triangle_meshes.empty());
    EXPECT_TRUE(scene->convex_meshes.empty());
    // The fake's release only counts, so a mesh released twice or not at all can still be seen
    // here.
    for (const FakeFactory::Mesh &m : factory.meshes)
        EXPECT_EQ(m.releases, 1u) << m.made;
    scene_resource::destroy(scene, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST_F(SceneResourceTest, DestroyBeforeOnlineFreesTheCookedBytes) {
    SceneWriter w;
    w.triangle_meshes = {{7, text("t0")}};
    w.convex_meshes = {{9, text("")}};
    // Without bring_online the cooked bytes are still in the scene, and destroy has to free them
    // itself.
    scene_resource::destroy(load(w), a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST_F(SceneResourceTest, RenderResourcesAreRecordedInTheLoadAndDestroyContexts) {
    MeshRecord two_streams;
    two_streams.streams = {{{1, 2}, {}}, {{3}, {}}};
    SceneWriter w;
    // The second mesh has no streams but still gets a vertex description and an index buffer,
    // which makes 4 + 2 = 6 records.
    w.mesh(1, 0, two_streams).mesh(2, 0);

    {
        // Two contexts keep the records of load and destroy apart. Both allocate from a, so the
        // inner scope must end them before the last line checks that no blocks are left.
        TestResourceContext load_context(a), destroy_context(a);
        SceneResource *scene = load(w, &load_context.context);
        EXPECT_THAT(record_kinds(load_context.context),
                    ElementsAre(RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK,
                                RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK, RESOURCE_ALLOC_VERTEX_DESCRIPTION,
                                RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK, RESOURCE_ALLOC_VERTEX_DESCRIPTION,
                                RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK));
        EXPECT_EQ(render_resource_handle::type(scene->meshes[0]->streams[1].description.resource.handle),
                  u32(RenderResource::VERTEX_BUFFER));
        scene_resource::destroy(scene, a, &destroy_context.context);
        EXPECT_THAT(record_kinds(destroy_context.context),
                    ElementsAre(RESOURCE_DEALLOC_VERTEX_BUFFER, RESOURCE_DEALLOC_VERTEX_BUFFER,
                                RESOURCE_DEALLOC_VERTEX_DESCRIPTION, RESOURCE_DEALLOC_INDEX_BUFFER,
                                RESOURCE_DEALLOC_VERTEX_DESCRIPTION, RESOURCE_DEALLOC_INDEX_BUFFER));
    }

    SceneResource *scene = load(w);
    const MeshGeometry &mesh = *scene->meshes[0];
    EXPECT_EQ(mesh.streams[0].description.resource.handle, 0u);
    EXPECT_EQ(mesh.streams[1].description.resource.handle, 0u);
    EXPECT_EQ(mesh.channels.resource.handle, 0u);
    EXPECT_EQ(mesh.indices.description.resource.handle, 0u);
    scene_resource::destroy(scene, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

// Without the allocator registry: the scene graph's allocator of a scene that a fatal error left
// behind must not stay linked into it.
TEST(SceneResourceFatalTest, ScenesWhoseRecordsDoNotAddUpAreRefusedByName) {
    TestAllocator a;
    SceneWriter one_mesh;
    one_mesh.mesh(1, 0);
    std::vector<u8> record_past_end = one_mesh.write();
    // The header takes 96 bytes and the first record follows it. The size starts 4 bytes into that
    // record, and its third byte counts 65536 in little-endian order.
    record_past_end[96 + 4 + 2] = 1; // the mesh record's size, 64 KiB more
    std::vector<u8> too_many_meshes = SceneWriter{}.write();
    too_many_meshes[80] = 3;
    std::vector<u8> no_graph = SceneWriter{}.write();
    // Keeps the header's 96 bytes and cuts off the graph record behind them.
    no_graph.resize(96);
    std::vector<u8> short_header(90, 0);
    SceneWriter short_skin;
    short_skin.skins = {{5, skin_record(2, {3, 7}, {})}};
    // The skin's own data is now one byte short of what its counts ask for.
    short_skin.skins[0].data.pop_back();

    const std::pair<const char *, std::vector<u8>> cases[] = {
        {"a record past the end", record_past_end}, {"counts past the end", too_many_meshes},
        {"no scene graph record", no_graph},        {"a short header", short_header},
        {"a short skin", short_skin.write()},
    };
    // Both calls must come before the first load: the context is kept per thread, and the
    // decorator adds it to an error's text.
    error_context::make_thread_error_context(a);
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    for (const auto &c : cases) {
        const auto &bytes = c.second;
        CrashCapture crash;
        // What the thread was working on when it crashed, as an error logged then prints it.
        static std::string *context_at_crash;
        std::string context;
        // The lambda below captures nothing and reaches the string through this static pointer,
        // which is set anew for each case's own string.
        context_at_crash = &context;
        error_handler::crash_services().write_report = [](u32, const char *, const char *, void **, u32,
                                                          void *) {
            // Logging from inside the report runs the decorator while the context of the
            // interrupted load is still in place.
            CapturedLog log;
            logging::log_error("Test", "crash");
            *context_at_crash = log.text;
        };
        // The process would end here; this allocator frees what the load left behind.
        BoundedAllocator left_behind;
        crash.exit_code_of([&] {
            ArchiveOver in(left_behind, bytes);
            const IdString64 name("levels/test_scene");
            scene_resource::load(&name, in.archive, left_behind, nullptr);
        });
        EXPECT_NE(context.find(std::string("scene\t") + IdString64("levels/test_scene").to_string()),
                  std::string::npos)
            << c.first << ": " << context;
    }
    // The decorator goes first, because it prints the context that the next call takes down.
    logging::remove_error_decorator(error_context::print_error_context);
    error_context::shutdown_thread(a);
}

} // namespace
