/*
 * Drives a RenderWorld through its proxy and then looks inside it: at the slot table, the cull
 * sets, the changed graphs and the twins. Registrations, updates and destructions are queued in
 * the proxy's current buffer and reach the world when the fixture's apply() hands that buffer
 * over, so a test alternates queueing, applying and checking. Fake twins log what happens to them
 * in one global list, which the ordering tests compare, while meshes, lights, terrain and scene
 * graphs use the real classes. Ids name objects on the proxy side and slots name them inside the
 * world; slot_by_id_of translates between the two.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/render_terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/cullable_twin.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "support/captured_log.h"
#include "support/material_resource.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarrowen::test {
namespace {

// Shared by the fake twins of a test, and it outlives the fixture. It has no lock; update() puts
// its records in stream 0, which is applied before the job streams.
std::vector<std::string> events;

// Reads the table that the fixture's constructor fills, so the result means something once a
// fixture exists.
u32 id_of(RenderObjectClass c) {
    return render_object_classes::ids[c];
}

// A twin that logs what the world does with it, and stands in for the culled kinds.
class FakeTwin : public CullableTwin {
public:
    FakeTwin(u32 klass, std::string name, u32 flags, u32 graph, u32 node)
        : CullableTwin(klass), name(std::move(name)), flags(flags), graph(graph), at(node) {}
    ~FakeTwin() override { events.push_back("destroy " + name); }
    // The payload is ignored, so the log tells which twin got which kind but not the value that
    // came with it.
    void apply(u32 kind, const void *) override {
        events.push_back("apply " + name + " " + std::to_string(kind));
    }
    u32 culling_flags() const override { return flags; }
    u32 scene_graph_id() const override { return graph; }
    u32 node() const override { return at; }
    Matrix4x4 own_pose() const override { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    void bounds(Vector4 &min, Vector4 &max) const override {
        min = {-1, -1, -1, 1};
        max = {1, 1, 1, 1};
    }
    void resolve(RenderWorldServices &) override { events.push_back("create " + name); }

    std::string name;
    u32 flags, graph, at;
};

// The arguments of one FakeTwin, kept until make_fake reads them. The defaults describe a twin
// that hangs on no scene graph.
struct TwinSource {
    u32 klass;
    std::string name;
    u32 flags = 0, graph = 0xFFFFFFFF, node = CullableTwin::NO_NODE;
};

// The source arrives untyped and is cast back without a check, so this factory must be registered
// together with a TwinSource. The buffer's owner is the world that applies it, and the twin is
// allocated from that world's render allocator.
void *make_fake(void *source, StateReflectionBuffer &buffer) {
    const TwinSource &s = *static_cast<TwinSource *>(source);
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<FakeTwin>(world.render_allocator(), s.klass, s.name, s.flags, s.graph, s.node);
}

// The render allocator is passed twice: make_new takes the twin itself from it, and the twin's
// constructor receives it as its first argument.
void *world_make_graph(void *source, StateReflectionBuffer &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderSceneGraph>(world.render_allocator(), world.render_allocator(),
                                      *static_cast<SceneGraph *>(source));
}

// Owns one world, the proxy that feeds it and the objects registered with it. Tests reach into the
// world's public tables directly, which is sound between two calls of apply(), when no job stream
// of theirs is running.
class RenderWorldTest : public WithGlobalAllocators {
protected:
    RenderWorldTest() {
        // The render globals are process-wide and the fixture is built anew for each test, so a
        // second initialisation has to be skipped.
        if (!render_globals::initialized()) render_globals::init(allocator());
        // Each class gets its own enum value as id. Expected class words and the class number in
        // the log text can therefore be written straight from the enum.
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        RenderSceneGraph::class_id = id_of(RENDER_CLASS_RENDER_SCENE_GRAPH);
        MeshObject::class_id = id_of(RENDER_CLASS_MESH_OBJECT);
        Light::class_id = id_of(RENDER_CLASS_LIGHT);
        world = std::make_unique<RenderWorld>(allocator(), nullptr, &jobs, nullptr);
        proxy.rendering_enabled = 1;
        // The helpers below write through proxy.current, so a buffer has to be installed before a
        // test queues anything.
        proxy.current = world->acquire_buffer(0);
        world->proxy = &proxy;
        // The list is global, so entries of an earlier test are dropped before this one starts.
        events.clear();
    }
    ~RenderWorldTest() override {
        // The world goes first and explicitly. Left to member destruction, the meshes, the
        // geometry and the sources, which are declared after it, would be destroyed while the
        // world still existed.
        world->shutdown_render_thread(nullptr);
        world.reset();
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    // Returns the id at once, but the twin can be found in the world only after the next apply().
    // Updates and destructions for the id may be queued in the same buffer.
    u32 add(RenderObjectClass c, const std::string &name, u32 flags = 0, u32 graph = 0xFFFFFFFF,
            u32 node = 0) {
        sources.push_back({id_of(c), name, flags, graph, node});
        RenderObjectReference ref;
        proxy.register_object(ref, id_of(c), make_fake, &sources.back());
        return ref.id;
    }
    // Queues a record of three words in stream 0: class, object id and value, 3 x 4 = 12 bytes.
    // The world finds the twin by id and checks the class, so klass has to match the registered
    // one unless a test wants the record skipped.
    void update(u32 id, u32 klass, u32 kind, u32 value = 0) {
        u32 *p = static_cast<u32 *>(proxy.current->update_stream(0).write(kind, 12, 4));
        p[0] = klass;
        p[1] = id;
        p[2] = value;
    }
    // A terrain visibility record: {culling flags, byte}.
    void terrain_visibility(u32 id, u8 value) {
        // Four words, 16 bytes, under kind 2. The flags are fixed at 1 | 2, so value 1 leaves the
        // default entry and takes the shadow entries away, and value 3 brings both back.
        u32 *p = static_cast<u32 *>(proxy.current->update_stream(0).write(2, 16, 4));
        p[0] = id_of(RENDER_CLASS_TERRAIN_OBJECT);
        p[1] = id;
        p[2] = 1 | 2;
        p[3] = value;
    }
    // Works on a temporary reference, so the caller's id stays as it was and can still be used to
    // check that its slot is gone.
    void destroy(u32 id) {
        RenderObjectReference ref;
        ref.id = id;
        proxy.destroy_object(ref);
    }
    // Applies the current buffer as the render thread does, and starts a fresh one.
    void apply() {
        // The fresh buffer is installed before the old one is applied, so proxy.current never
        // names a buffer that is being consumed. The old one is released last because the world
        // reads from it during apply.
        StateReflectionBuffer *b = proxy.current;
        proxy.current = world->acquire_buffer(1);
        world->apply(*b, nullptr, nullptr);
        world->release_buffer(b);
    }
    // A registered mesh with a 2 x 2 x 2 box around its node.
    MeshObject &mesh(u32 flags, SceneGraph *graph = nullptr, u32 node = 0) {
        MeshObjectPrototype p = {};
        p.culling_flags = flags;
        p.scene_graph = graph;
        p.node = node;
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        // The six floats are the minimum corner followed by the maximum corner, in the mesh's own
        // space.
        memcpy(p.bounding_volume, box, sizeof box);
        // Held by unique_ptr so that the returned reference stays valid when a later call makes
        // the vector grow; one test keeps such pointers for several meshes at once.
        meshes.push_back(std::make_unique<MeshObject>(allocator(), p, &geometry));
        proxy.register_mesh(*meshes.back(), 0, 0);
        return *meshes.back();
    }

    // Declaration order matters from here on: the pool is built on the threads, the jobs on the
    // pool and the world on the jobs, and members are constructed in the order they are declared.
    ThreadManager threads{allocator(), "main"};
    ThreadPool pool{2, threads};
    JobManager jobs{pool};
    RenderWorldProxy proxy{allocator(), nullptr, true};
    std::unique_ptr<RenderWorld> world;
    // A deque because add() passes on the address of the newest element. Growing a deque at its
    // end leaves existing elements in place, while a vector could move them and leave earlier
    // addresses dangling.
    std::deque<TwinSource> sources;
    // Shared by the meshes that mesh() makes, and declared before them so that it is destroyed
    // after them.
    MeshGeometry geometry{allocator()};
    std::vector<std::unique_ptr<MeshObject>> meshes;
};

// Queues a destruction, an update and a creation in that order in one buffer and expects the world
// to run them in reverse. If updates ran before creations, the record for id 1 would find no twin;
// if destructions ran first, "destroy old" would lead the log.
TEST_F(RenderWorldTest, CreationsThenUpdatesThenDestructionsWhateverTheWritingOrder) {
    const u32 old = add(RENDER_CLASS_PARTICLE_SYSTEM, "old");
    apply();
    events.clear();
    const u32 generic = id_of(RENDER_CLASS_PARTICLE_SYSTEM);
    destroy(old);
    update(1, generic, 4); // for the object created below
    // Id 0 belongs to "old", whose destruction is queued but not yet applied, so the next free id
    // is 1. The update above was written with that number before the object was registered.
    const u32 fresh = add(RENDER_CLASS_PARTICLE_SYSTEM, "new");
    EXPECT_EQ(fresh, 1u) << "the destroyed id stays taken until the render world gives it back";
    apply();
    // The list has no entry for the creation itself: resolve, which would log one, does not run
    // for this class. That the twin was created first shows in the update having reached it.
    EXPECT_EQ(events, (std::vector<std::string>{"apply new 4", "destroy old"}));
    EXPECT_EQ(add(RENDER_CLASS_PARTICLE_SYSTEM, "later"), old) << "given back at apply";
}

TEST_F(RenderWorldTest, SlotsAreReusedLastFreedFirstAndIdsIndexThem) {
    // Ids start at 25, so a, b and c become 25, 26 and 27 while their slots are 0, 1 and 2. The
    // table then has 27 + 1 = 28 entries, and those below 25 hold NO_SLOT.
    proxy.next_id = 25;
    const u32 a = add(RENDER_CLASS_VIEWPORT, "a"), b = add(RENDER_CLASS_VIEWPORT, "b"),
              c = add(RENDER_CLASS_VIEWPORT, "c");
    apply();
    EXPECT_EQ(world->slot_by_id.size(), 28u);
    EXPECT_GE(world->slot_by_id.capacity(), 26u) << "max(2 x 0 + 10, 26) for id 25";
    EXPECT_EQ(world->slot_by_id_of(0), u32(RenderWorld::NO_SLOT));
    EXPECT_EQ(world->slot_by_id_of(a), 0u);
    EXPECT_EQ(world->slot_by_id_of(c), 2u);
    // The order decides the rest of the test. Slot 0 is freed first and slot 2 second, so d takes
    // slot 2 and e takes slot 0, while b keeps slot 1 throughout.
    destroy(a);
    destroy(c);
    apply();
    EXPECT_EQ(world->classes[0], u32(RenderWorld::FREE_SLOT));
    EXPECT_EQ(world->slot_by_id_of(a), u32(RenderWorld::NO_SLOT));
    const u32 d = add(RENDER_CLASS_VIEWPORT, "d"), e = add(RENDER_CLASS_VIEWPORT, "e");
    apply();
    EXPECT_EQ(world->slot_by_id_of(d), 2u);
    EXPECT_EQ(world->slot_by_id_of(e), 0u);
    EXPECT_EQ(world->slot_by_id_of(b), 1u);
}

TEST_F(RenderWorldTest, RecordsForObjectsWithoutALiveTwinAreSkipped) {
    CapturedLog log;
    const u32 gone = add(RENDER_CLASS_PARTICLE_SYSTEM, "gone");
    apply();
    destroy(gone);
    apply();
    const u32 generic = id_of(RENDER_CLASS_PARTICLE_SYSTEM);
    update(gone, generic, 1);
    update(900, generic, 1);
    // The id of "gone" was given back by the previous apply, so the viewport takes it over.
    // Creations run before updates, hence the record written for the old particle system meets a
    // live viewport under its id, and the class in the record is what exposes the mismatch.
    const u32 kept = add(RENDER_CLASS_VIEWPORT, "viewport");
    apply();
    update(kept, generic, 1); // a live id, but of another class
    // Emptied just before the last apply, so the list checked below reflects the one record sent
    // to the viewport with the wrong class.
    events.clear();
    apply();
    EXPECT_TRUE(events.empty());
    // Class 14 is the particle system's id as the fixture assigns it, and 900 is an id that was
    // never registered.
    EXPECT_TRUE(log.contains("State record of class 14 names object 900, which has no live twin"))
        << log.text;
    EXPECT_TRUE(log.contains("names object " + std::to_string(gone) + ",")) << log.text;
}

// Writes three graphs into three streams in a shuffled order and expects the world's list of
// changed graphs to follow the streams. The list must not depend on which job finishes first.
TEST_F(RenderWorldTest, UpdateStreamsRunAsJobsAndReportTheirGraphsInStreamOrder) {
    std::vector<std::unique_ptr<SceneGraph>> graphs;
    std::vector<u32> ids;
    for (u32 g = 0; g < 3; ++g) {
        graphs.push_back(std::make_unique<SceneGraph>(allocator(), 1));
        RenderObjectReference ref;
        proxy.register_object(ref, RenderSceneGraph::class_id, world_make_graph, graphs.back().get());
        // The source graph has to carry its registered id before transforms are written for it
        // below.
        graphs.back()->render_id = ref.id;
        ids.push_back(ref.id);
    }
    apply();
    // Storing the poses also empties the list of changed graphs, so the three entries counted
    // later come from the next apply alone.
    world->store_previous_poses();
    // Graph 2 in stream 0, graph 0 in stream 1, graph 1 in stream 2.
    const u32 order[3] = {2, 0, 1};
    for (u32 s = 0; s < 3; ++s) {
        SceneGraphTransformEntry *e =
            RenderSceneGraph::write_transforms(proxy.current->update_stream(s), *graphs[order[s]], 1);
        e->world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(s), 0, 0, 1}}};
        e->node = 0;
    }
    apply();
    EXPECT_EQ(world->changed_scene_graphs.size(), 3u);
    // The list holds slots, not ids. With the order 2, 0, 1 it has to read: slot of graph 2, slot
    // of graph 0, slot of graph 1.
    for (u32 s = 0; s < 3; ++s)
        EXPECT_EQ(world->changed_scene_graphs[s], world->slot_by_id_of(ids[order[s]]));
    // Previous poses take only the changed graphs, when the next frame starts.
    RenderSceneGraph &moved = *static_cast<RenderSceneGraph *>(world->object_by_id(ids[2]));
    EXPECT_EQ(moved.world[0].m[3][0], 0.0f);
    world->store_previous_poses();
    ASSERT_EQ(moved.previous_world.size(), 1u);
    EXPECT_EQ(moved.previous_world[0].m[3][0], 0.0f);
    EXPECT_TRUE(world->changed_scene_graphs.empty());
}

// A twin whose record looks at a graph's pose for a while, to see whether another stream moves it
// in the meantime.
class PeekingTwin : public FakeTwin {
public:
    // Has to know the concrete world, because its record looks up another twin by id while the
    // world is in the middle of applying a buffer.
    PeekingTwin(RenderWorld &world, u32 graph)
        : FakeTwin(0, "peek", 0, 0xFFFFFFFF, 0), world(world), id(graph) {}
    void apply(u32, const void *) override {
        const RenderSceneGraph &g = *static_cast<const RenderSceneGraph *>(world.object_by_id(id));
        // Each load goes to memory, so the loop can notice a write from another thread. A plain
        // read could be fetched once and reused for the whole wait.
        std::atomic_ref<const float> x(g.world[0].m[3][0]);
        const float before = x.load();
        // The loop ends early if the pose changes and otherwise runs the full 200 ms. A passing
        // test thus waits in each of its three rounds, about 0.6 s in all.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (x.load() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        seen = x.load();
    }
    RenderWorld &world;
    u32 id;
    // Starts at a value no round expects, so a record that never reached the twin shows up as a
    // failure.
    float seen = -1.0f;
};

TEST_F(RenderWorldTest, TheMainThreadsStreamIsAppliedBeforeTheJobStreams) {
    // The main thread's records add and drop cull entries and read graphs, so no job stream may
    // move a graph or a set while they run.
    SceneGraph graph(allocator(), 1);
    graph.world[0] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    RenderObjectReference graph_ref;
    proxy.register_object(graph_ref, RenderSceneGraph::class_id, world_make_graph, &graph);
    graph.render_id = graph_ref.id;
    // A local copy whose address serves as the factory's source; it has to live until the apply
    // below has built the twin.
    u32 graph_id = graph_ref.id;
    RenderObjectReference peek_ref;
    proxy.register_object(
        peek_ref, id_of(RENDER_CLASS_PARTICLE_SYSTEM),
        [](void *graph, StateReflectionBuffer &buffer) -> void * {
            // The cast passes through RenderWorldServices, the type the other factories read the
            // owner as, so that the step down to RenderWorld can adjust the pointer if the base
            // does not sit at offset zero.
            RenderWorld &w = *static_cast<RenderWorld *>(static_cast<RenderWorldServices *>(buffer.owner));
            return make_new<PeekingTwin>(w.render_allocator(), w, *static_cast<u32 *>(graph));
        },
        &graph_id);
    apply();
    const PeekingTwin *peek = static_cast<const PeekingTwin *>(world->object_by_id(peek_ref.id));
    // One buffer holds the peek in stream 0 and the move in stream 1. In round 1 the graph stands
    // at x = 1 from the round before; the peek must read 1, and after apply the graph stands at 2.
    for (u32 round = 0; round < 3; ++round) {
        update(peek_ref.id, id_of(RENDER_CLASS_PARTICLE_SYSTEM), 1);
        SceneGraphTransformEntry *e =
            RenderSceneGraph::write_transforms(proxy.current->update_stream(1), graph, 1);
        e->world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(round + 1), 0, 0, 1}}};
        e->node = 0;
        apply();
        EXPECT_EQ(peek->seen, float(round)) << "round " << round;
        const RenderSceneGraph &g = *static_cast<const RenderSceneGraph *>(world->object_by_id(graph_ref.id));
        EXPECT_EQ(g.world[0].m[3][0], float(round + 1));
    }
}

// Where a twin's entries are, and their type words.
struct Entries {
    u32 sets; // default, shadow, static, dynamic, occluders
    u32 word; // class word of the default or first holding set
};

// Searches each of the five sets for the slot, since an entry's position in a set is not known
// from outside. A slot without entries yields {0, 0}. The word comes from the first set in list
// order that holds the slot, so the default set wins if it has an entry.
Entries entries_of(RenderWorld &w, u32 slot) {
    CullableObjects *sets[5] = {&w.default_set, &w.shadow_casters, &w.static_shadow_casters,
                                &w.dynamic_shadow_casters, &w.occluders};
    Entries out = {0, 0};
    for (u32 s = 0; s < 5; ++s) {
        CullableObjects &set = *sets[s];
        for (u32 i = 0; i < set.count; ++i) {
            if (set.words(CullableObjects::HANDLE)[i] != slot) continue;
            out.sets |= 1u << s;
            if (!out.word) out.word = set.get_record(i).class_word;
        }
    }
    return out;
}

TEST_F(RenderWorldTest, CulledTwinsGetEntriesByTheirFlags) {
    struct Case {
        RenderObjectClass klass;
        u32 flags, sets, byte;
    } cases[] = {
        {RENDER_CLASS_MESH_OBJECT, 8 | 1 | 2, 0, 0},              // no culling entry at all
        {RENDER_CLASS_MESH_OBJECT, 1 | 2, 0b01011, 0x19},         // default, shadow, dynamic
        {RENDER_CLASS_MESH_OBJECT, 1 | 4, 0b00001, 0x0F},         // never culled
        {RENDER_CLASS_MESH_OBJECT, 2 | 64, 0b00110, 0x31},        // static caster
        {RENDER_CLASS_LOD_OBJECT, 1 | 16, 0b10001, 0x09},         // occluder
        {RENDER_CLASS_TERRAIN_OBJECT, 1 | 2 | 16, 0b00111, 0x19}, // terrain: static, never an occluder
    };
    std::vector<u32> ids;
    std::vector<MeshObject *> by_case;
    for (const Case &c : cases) {
        // Meshes are real objects because the later steps use their setters to write the records.
        // The other classes are fakes, and their by_case entries stay null, so only cases 0 and 1
        // are used through that array.
        MeshObject *m = c.klass == RENDER_CLASS_MESH_OBJECT ? &mesh(c.flags) : nullptr;
        by_case.push_back(m);
        ids.push_back(m ? m->reference.id : add(c.klass, "t", c.flags));
    }
    apply();
    for (u32 i = 0; i < ids.size(); ++i) {
        const Entries e = entries_of(*world, world->slot_by_id_of(ids[i]));
        EXPECT_EQ(e.sets, cases[i].sets) << "case " << i;
        // A twin without entries has no class word to compare. For the rest, the class id fills
        // the low bits and the flag byte sits in the top eight.
        if (cases[i].sets) {
            EXPECT_EQ(e.word, id_of(cases[i].klass) | (cases[i].byte << 24)) << "case " << i;
        }
    }
    EXPECT_EQ(world->default_set.words(CullableObjects::OCCLUSION_ID)[0], 0u) << "no occlusion data";
    EXPECT_EQ(world->culler, nullptr);

    // Culling off (mesh kind 9) sets 0x06; on clears them. Kind 8 sets or clears 0x20.
    auto flag_byte = [&](u32 id) { return entries_of(*world, world->slot_by_id_of(id)).word >> 24; };
    by_case[1]->set_culling(false);
    apply();
    // 0x19 with 0x06 set gives 0x1F. Turning culling back on returns to 0x19, and kind 8 then adds
    // 0x20, which makes 0x39.
    EXPECT_EQ(flag_byte(ids[1]), 0x1Fu);
    by_case[1]->set_culling(true);
    by_case[1]->set_ssm_visibility(1);
    apply();
    EXPECT_EQ(flag_byte(ids[1]), 0x39u);
    by_case[0]->set_culling(false);
    by_case[0]->set_visibility(false, 1);
    apply();
    // Case 0 was built without a culling entry, and neither the culling record nor the visibility
    // record may create one.
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[0])).sets, 0u) << "records change no set";

    // Visibility: a mesh hidden from the default context loses that entry and gets it back.
    by_case[1]->set_visibility(false, 1);
    apply();
    // 0b01011 without the default bit is 0b01010: the shadow and dynamic entries are untouched by
    // hiding the mesh from the default context.
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[1])).sets, 0b01010u);
    by_case[1]->set_visibility(true, 1);
    apply();
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[1])).sets, 0b01011u);

    // LOD kind 5 with byte 0: culling off; visibility records drop and restore entries.
    update(ids[4], id_of(RENDER_CLASS_LOD_OBJECT), 5, 0);
    apply();
    // 0x09 with 0x06 set gives 0x0F, the same two bits that a mesh gets from kind 9.
    EXPECT_EQ(flag_byte(ids[4]), 0x0Fu);
    terrain_visibility(ids[5], 1);                        // shadows off
    update(ids[4], id_of(RENDER_CLASS_LOD_OBJECT), 0, 4); // only the occluder entry
    apply();
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[5])).sets, 0b00001u);
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[4])).sets, 0b10000u);
    terrain_visibility(ids[5], 3);
    apply();
    EXPECT_EQ(entries_of(*world, world->slot_by_id_of(ids[5])).sets, 0b00111u);

    for (u32 id : ids)
        destroy(id);
    apply();
    // Removal has to find the entries in all five sets, whatever visibility changes the twins went
    // through before.
    for (CullableObjects *s : {&world->default_set, &world->shadow_casters, &world->static_shadow_casters,
                               &world->dynamic_shadow_casters, &world->occluders})
        EXPECT_EQ(s->count, 0u);
}

TEST_F(RenderWorldTest, ATerrainsRecordsReachItsTwinAndItsEntries) {
    // Material::class_id is static and this fixture does not set it, so the test puts the old
    // value back at its end for the tests that follow.
    const u32 saved_material_class = Material::class_id;
    Material::class_id = id_of(RENDER_CLASS_MATERIAL);
    const u32 ground = IdString32("ground").id();
    UnitResource unit(allocator());
    UnitTerrainDesc d(allocator());
    d.flags = 1 | 2;
    d.material_slot = ground;
    Material first(allocator(), nullptr), second(allocator(), nullptr);
    SingleMaterialResource one(&first), two(&second);
    {
        // Lives in an inner block, so the terrain is destroyed while the unit, its description and
        // both material resources still exist, and before the class id is restored.
        TerrainObject t(allocator(), d, unit, &one, nullptr);
        proxy.register_terrain(t);
        apply();
        const u32 slot = world->slot_by_id_of(t.reference.id);
        ASSERT_NE(slot, u32(RenderWorld::NO_SLOT));
        const RenderTerrainObject &twin = *static_cast<const RenderTerrainObject *>(world->objects[slot]);
        EXPECT_EQ(twin.find_material(ground), world->object_by_id(t.materials[0].material->reference.id));
        EXPECT_EQ(entries_of(*world, slot).sets, 0b00111u) << "default, shadow and static casters";

        // Three different records go into one buffer, and the checks below expect a single apply
        // to deliver them all.
        t.set_shader_pass_flags(8);
        t.set_visibility(1);
        t.set_material(ground, &two, &proxy);
        apply();
        EXPECT_EQ(twin.pass_flags, 8u);
        EXPECT_EQ(entries_of(*world, slot).sets, 0b00001u) << "no longer a shadow caster";
        EXPECT_EQ(twin.find_material(ground), world->object_by_id(t.materials[0].material->reference.id));
        // Guards the comparison above, which would also hold if both lookups returned null.
        EXPECT_NE(twin.find_material(ground), nullptr);

        proxy.unregister_terrain(t);
        apply();
        // The terrain's source object is still alive here; its twin and the twin of its material
        // are gone after the one call to unregister.
        EXPECT_EQ(world->slot_by_id_of(t.reference.id), u32(RenderWorld::NO_SLOT));
        EXPECT_EQ(world->slot_by_id_of(t.materials[0].material->reference.id), u32(RenderWorld::NO_SLOT));
    }
    Material::class_id = saved_material_class;
}

TEST_F(RenderWorldTest, AMovedSceneGraphMovesEveryEntryButTheStaticCasters) {
    SceneGraph graph(allocator(), 1);
    graph.world[0] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    RenderObjectReference ref;
    proxy.register_object(ref, RenderSceneGraph::class_id, world_make_graph, &graph);
    graph.render_id = ref.id;
    // Applied before the meshes are registered, so their entries can start from the graph's twin.
    apply();
    // The first mesh lands in the default, shadow, dynamic and occluder sets. The second lands in
    // the shadow and static sets, which makes it index 1 of the shadow set.
    mesh(1 | 2 | 16, &graph, 0);
    mesh(2 | 64, &graph, 0);
    apply();
    SceneGraphTransformEntry *e =
        RenderSceneGraph::write_transforms(proxy.current->update_stream(0), graph, 1);
    e->world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    e->node = 0;
    apply();
    // The matrix columns follow the rows of the pose, so the x translation m[3][0] is element 3 x
    // 4 + 0 = 12.
    for (CullableObjects *s :
         {&world->default_set, &world->shadow_casters, &world->dynamic_shadow_casters, &world->occluders})
        EXPECT_EQ(s->column(CullableObjects::MATRIX + 12)[0], 5.0f);
    EXPECT_EQ(world->shadow_casters.column(CullableObjects::MATRIX + 12)[1], 5.0f);
    // The second mesh was moved in the shadow set, yet its copy among the static casters keeps the
    // pose it was registered with.
    EXPECT_EQ(world->static_shadow_casters.column(CullableObjects::MATRIX + 12)[0], 0.0f);
}

TEST_F(RenderWorldTest, LightsLiveInTheLightSetAndFollowTheirState) {
    SceneGraph graph(allocator(), 1);
    // Scaled by 2 along x so that local and world extents can be told apart: a falloff of 9
    // reaches 9 in local space and 9 x 2 = 18 in world space.
    graph.world[0] = {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    RenderObjectReference ref;
    proxy.register_object(ref, RenderSceneGraph::class_id, world_make_graph, &graph);
    graph.render_id = ref.id;
    LightState state = {};
    state.falloff_end = 4;
    state.type = LightState::OMNI;
    Light light(&graph, 0, state, 0);
    proxy.register_light(light);
    apply();
    CullableObjects &lights = world->lights;
    ASSERT_EQ(lights.count, 1u);
    EXPECT_EQ(lights.words(CullableObjects::FLAGS)[0], 1u);
    EXPECT_EQ(lights.column(CullableObjects::MATRIX)[0], 2.0f);
    EXPECT_EQ(lights.column(CullableObjects::LOCAL_MAX_X)[0], 4.0f);

    // A larger falloff grows the box; a directional light is never culled.
    light.state.falloff_end = 9;
    // Changing light.state alters only the main thread's copy; the set sees the new values once
    // they are reflected and applied.
    light.reflect_state();
    apply();
    EXPECT_EQ(lights.column(CullableObjects::LOCAL_MAX_X)[0], 9.0f);
    EXPECT_EQ(lights.column(CullableObjects::WORLD_MAX_X)[0], 18.0f);
    light.state.type = LightState::DIRECTIONAL;
    light.reflect_state();
    SceneGraphTransformEntry *e =
        RenderSceneGraph::write_transforms(proxy.current->update_stream(0), graph, 1);
    e->world = {{{3, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    e->node = 0;
    apply();
    // The light had 1 and gains 6, the same bits that switch culling off for a mesh.
    EXPECT_EQ(lights.words(CullableObjects::FLAGS)[0], 7u);
    // The graph's new pose scales x by 3, but the stored axis has length 1. The translation,
    // checked next, is kept as written.
    EXPECT_EQ(lights.column(CullableObjects::MATRIX)[0], 1.0f) << "light poses are normalised";
    EXPECT_EQ(lights.column(CullableObjects::MATRIX + 12)[0], 1.0f);

    RenderObjectReference gone = light.reference;
    proxy.destroy_object(gone);
    apply();
    EXPECT_EQ(lights.count, 0u);
}

TEST_F(RenderWorldTest, DebugSwitchesAreRegisteredOnce) {
    const char *names[] = {
        "debug_draw_lights",  "debug_draw_shadow_lights", "debug_permanent_draw_shadow_lights",
        "debug_draw_culling", "debug_draw_occluders",     "debug_draw_occludees"};
    const render_debug::Switch *first = render_debug::find_switch(IdString32("debug_draw_culling").id());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->help, "Enable/disable culling debug drawing");
    // Another world in the same process goes through the same registration. Each name must still
    // be found afterwards and lead to a switch of that name.
    RenderWorld second(allocator(), nullptr, &jobs, nullptr);
    for (const char *n : names) {
        const render_debug::Switch *s = render_debug::find_switch(IdString32(n).id());
        ASSERT_NE(s, nullptr) << n;
        EXPECT_STREQ(s->name, n);
    }
    EXPECT_STREQ(render_debug::find_switch(IdString32("debug_permanent_draw_shadow_lights").id())->help,
                 "Enable permanent shadow light debug drawing");
}

} // namespace
} // namespace tarrowen::test
