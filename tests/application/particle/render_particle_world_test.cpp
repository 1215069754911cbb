/*
 * Drives the render side of the particle world directly, with payloads built by hand and no
 * command stream in between. Helpers such as create, link and variable fill in a record's bytes
 * and pass them to apply_record; apply_pending then settles what was noted, such as destroys, life
 * times, variables and links, and update simulates and refills the culling sets. frame runs those
 * two in that order. Results are read from the instances, from the culling sets, or from the
 * exchange, where finished ids and requests to create again go back to the main thread.
 */
#include "application/particle/particle_system.h"
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_records.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "game_data/particle_effect_writer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tarrowen::test {
using namespace game_data;
namespace {

namespace rec = particle_record;
using Writer = ParticleEffectWriter;
using Record = Writer::Record;

constexpr u32 SPAWN_BOX = 4, BURST = 13;

Matrix4x4 at(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// A record's payload, written field by field at its offsets.
struct Payload {
    // The vector starts out zeroed, so fields that a test doesn't put read as 0. put checks no
    // bounds: the offset plus the value's size has to fit the size given here.
    explicit Payload(u32 size) : bytes(size) {}
    template <typename T> Payload &put(u32 offset, const T &v) {
        memcpy(bytes.data() + offset, &v, sizeof v);
        return *this;
    }
    std::vector<u8> bytes;
};

// An effect of one cloud per point, each bursting one particle at its point on the first update.
// `extra` adds 16-byte channels after the position.
Writer burst_writer(const std::vector<Vector3> &points, float duration = 100.0f, u32 extra = 0) {
    Writer w;
    w.duration = duration;
    for (u32 i = 0; i < points.size(); ++i) {
        Writer::Cloud &c = w.cloud();
        c.capacity = 4;
        c.position_channel = c.channel(16);
        for (u32 e = 0; e < extra; ++e)
            c.channel(16);
        c.state_size = 8;
        c.local_pose[12] = points[i].x;
        c.local_pose[13] = points[i].y;
        c.local_pose[14] = points[i].z;
        // The six zeros give the box no extent, so a particle starts exactly at the cloud's
        // origin, which the local pose has moved to the wanted point.
        c.spawn(SPAWN_BOX, Record().word(c.position_channel).reals({0, 0, 0, 0, 0, 0}));
        // The record holds ten pairs of time and count. The first bursts one particle at time 0;
        // the loop fills the other nine with time 1e9 and count 0, far beyond the few tenths of a
        // second the tests run.
        Record burst = Record().word(0).real(0.0f).word(1);
        for (u32 k = 1; k < 10; ++k)
            burst.real(1e9f).word(0);
        c.simulate(BURST, burst.word(i));
    }
    return w;
}

// An effect of one cloud that never spawns.
Writer idle_writer(float duration) {
    Writer w;
    w.duration = duration;
    Writer::Cloud &c = w.cloud();
    c.capacity = 4;
    c.position_channel = c.channel(16);
    return w;
}

class RenderParticleWorldTest : public WithGlobalAllocators {
protected:
    RenderParticleWorldTest() {
        // The render globals are shared by the whole process and outlive a test, so the first
        // fixture sets them up and later ones find them ready. Class ids get distinct values so
        // that a wrong class in a culling entry shows.
        if (!render_globals::initialized()) render_globals::init(allocator());
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = 100 + c;
        make_world(nullptr);
        camera = std::make_unique<RenderCamera>(CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0,
                                                                 CameraProjection::PERSPECTIVE,
                                                                 CameraProjection::FROM_FOV},
                                                at(0, 0, 0));
        RenderCamera::update_frustum(*camera, 64, 64, 1);
    }
    // The settings are global too: without the clear, a value from set_lod would carry over into
    // the next test.
    ~RenderParticleWorldTest() override {
        world.reset();
        render_globals::settings().entries.clear();
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    void make_world(JobManager *jobs) {
        world.reset();
        world = std::make_unique<RenderParticleWorld>(allocator(), make_particle_world_exchange(), jobs);
    }
    // CREATE carries the address of the data, not a copy, so the bytes are kept until the fixture
    // ends. That also keeps an effect's old data in place after a test has reloaded it.
    const void *effect(const Writer &w) {
        effects.push_back(std::make_unique<std::vector<u8>>(w.bytes()));
        return effects.back()->data();
    }
    void apply(u32 kind, const Payload &p) {
        world->apply_record(kind, p.bytes.data(), u32(p.bytes.size()), nullptr, nullptr);
    }
    // The default pose is 5 m along +y, where the camera looks, so an instance is in view unless a
    // test says otherwise. The name 77 has to match the one in a RELOAD record meant for it.
    void create(u32 id, const void *data, const Matrix4x4 &pose = at(0, 5, 0), u64 name = 77) {
        apply(rec::CREATE, Payload(rec::CREATE_SIZE)
                               .put(8, reinterpret_cast<u64>(data))
                               .put(16, pose)
                               .put(80, id)
                               .put(88, name));
    }
    void by_id(u32 kind, u32 id) { apply(kind, Payload(12).put(8, id)); }
    void id_value(u32 kind, u32 id, float v) { apply(kind, Payload(16).put(8, id).put(12, v)); }
    void variable(u32 id, u32 index, const Vector3 &v) {
        apply(rec::VARIABLE, Payload(28).put(8, id).put(12, index).put(16, v));
    }
    // Byte 40 takes the address of the render scene graph itself, as if the render id had been
    // resolved already. When the graph goes, policy 0 destroys the effect, 1 stops its spawning
    // and 2 just unlinks it.
    void link(u32 id, RenderSceneGraph *graph, u32 node, const Matrix4x4 &local, u32 policy) {
        apply(rec::LINK, Payload(rec::LINK_SIZE)
                             .put(8, id)
                             .put(16, u64(5))
                             .put(24, rec::NO_OBJECT)
                             .put(32, node)
                             .put(40, reinterpret_cast<u64>(graph))
                             .put(48, local)
                             .put(112, policy));
    }
    ParticleSystem *system(u32 id) {
        const u32 i = world->by_id.find(id);
        return i == HASH_MAP_END ? nullptr : world->by_id.entries[i].value;
    }
    // Empties the exchange's list, so a call returns the ids reported since the last one.
    std::vector<u32> finished() {
        std::vector<u32> out(world->exchange->finished.begin(), world->exchange->finished.end());
        world->exchange->finished.clear();
        return out;
    }
    // A pending step, then an update with the camera.
    void frame(float dt, const RenderCamera *view) {
        world->apply_pending(0.0f, nullptr);
        world->update(dt, view);
    }
    std::unique_ptr<RenderSceneGraph> graph(const Matrix4x4 &node_pose) {
        SceneGraph source(allocator(), 1);
        auto g = std::make_unique<RenderSceneGraph>(allocator(), source);
        g->world.resize(1);
        g->world[0] = node_pose;
        return g;
    }
    // Replaces the whole list of settings. The value is stored as a float whatever `kind` says, so
    // a test can offer a setting of the wrong kind.
    void set_lod(float value, u32 kind = render_settings::FLOAT) {
        render_globals::settings().entries.clear();
        render_settings::Entry e = {};
        e.name = IdString32("particles_simulation_lod").id();
        e.value.kind = render_settings::Kind(kind);
        e.value.f = value;
        render_globals::settings().entries.push_back(e);
    }

    std::vector<std::unique_ptr<std::vector<u8>>> effects;
    std::unique_ptr<RenderParticleWorld> world;
    std::unique_ptr<RenderCamera> camera;
};

TEST_F(RenderParticleWorldTest, PendingStepRetiresReportsAndAppliesRequests) {
    const void *lasting = effect(burst_writer({{0, 0, 0}}));
    const void *brief = effect(idle_writer(0.05f));
    Writer with_variable = burst_writer({{0, 0, 0}});
    with_variable.variable(IdString32("v").id(), 0, 0, 0);
    const void *variables = effect(with_variable);

    // Destroy and stop in one frame: the instance retires, its id comes one step later.
    create(1, lasting);
    frame(0.1f, camera.get());
    by_id(rec::DESTROY, 1);
    by_id(rec::STOP, 1);
    // The first pending step takes the instance out of the id map and into `retiring`, the second
    // reports it. The stop for the same id in the same frame must neither revive it nor have it
    // reported twice.
    world->apply_pending(0, nullptr);
    EXPECT_EQ(system(1), nullptr);
    ASSERT_EQ(world->retiring.size(), 1u);
    EXPECT_TRUE(finished().empty());
    world->apply_pending(0, nullptr);
    EXPECT_EQ(finished(), std::vector<u32>{1});

    // Out of time without particles: no record needed.
    create(2, brief);
    // One step of 0.1 s passes the duration of 0.05 s. Spawning ends, and with no particles left
    // the next pending step retires the instance by itself.
    frame(0.1f, camera.get());
    EXPECT_FALSE(system(2)->spawning);
    world->apply_pending(0, nullptr);
    EXPECT_EQ(system(2), nullptr);
    EXPECT_TRUE(finished().empty());
    world->apply_pending(0, nullptr);
    EXPECT_EQ(finished(), std::vector<u32>{2});

    // A life time below the time ends it at once; of two variable writes the first stays.
    create(3, variables);
    frame(0.5f, camera.get());
    id_value(rec::LIFE_TIME, 3, 0.2f);
    variable(3, 0, {1, 2, 3});
    variable(3, 0, {4, 5, 6});
    world->apply_pending(0, nullptr);
    // The time had reached 0.5 s, so a life of 0.2 s lowers both the duration and the time to 0.2.
    EXPECT_EQ(system(3)->duration, 0.2f);
    EXPECT_EQ(system(3)->time, 0.2f);
    EXPECT_EQ(system(3)->variables[0].x, 1.0f);
    EXPECT_EQ(system(3)->variables[0].z, 3.0f);
    EXPECT_TRUE(world->needs_update());
}

TEST_F(RenderParticleWorldTest, AReloadAsksForTheInstanceAgainAndKeepsItsLinks) {
    const void *old = effect(burst_writer({{0, 0, 0}}));
    const auto node = graph(at(1, 2, 3));
    create(4, old, at(0, 7, 0), 99);
    link(4, node.get(), 0, at(0, 0, 0), 0);
    world->apply_pending(0, nullptr);
    // Unlike a destroy, a reload acts within apply_record: the instance is gone and its id
    // reported with no pending step in between. Both the address of the old data and the name are
    // given.
    apply(rec::RELOAD, Payload(32).put(8, reinterpret_cast<u64>(old)).put(24, u64(99)));
    EXPECT_EQ(system(4), nullptr);
    EXPECT_EQ(finished(), std::vector<u32>{4});
    ASSERT_EQ(world->exchange->recreate.size(), 1u);
    const ParticleRecreateRequest &r = world->exchange->recreate[0];
    EXPECT_EQ(r.id, 4u);
    EXPECT_EQ(r.name, 99u);
    EXPECT_EQ(r.pose.m[3][0], 1.0f) << "the pose it had, linked";
    // Two pending steps are what it takes to retire and report a destroyed effect. The link has to
    // outlast them, because the main thread creates the effect again under its id without sending
    // the link a second time.
    world->apply_pending(0, nullptr);
    world->apply_pending(0, nullptr);
    EXPECT_EQ(world->links.size(), 1u) << "kept while it is being made again";

    create(4, old);
    world->apply_pending(0, nullptr);
    EXPECT_EQ(system(4)->pose.m[3][2], 3.0f) << "the new instance follows the link";
}

TEST_F(RenderParticleWorldTest, LinksFollowTheNodeAndAGoneGraphAppliesThePolicy) {
    const void *data = effect(burst_writer({{0, 0, 0}}));
    // A scaled node: the linked pose is the plain product, not orthonormalised.
    Matrix4x4 node_pose = at(10, 0, 0);
    node_pose.m[0][0] = 2.0f;
    const auto node = graph(node_pose);
    create(1, data);
    link(1, node.get(), 0, at(1, 0, 0), 2);
    // The link would give x = 12 and y = 0 in this step. The move overrides it for one frame, and
    // the next pending step goes back to following the node.
    apply(rec::MOVE, Payload(76).put(8, u32(1)).put(12, at(0, 9, 0)));
    world->apply_pending(0, nullptr);
    EXPECT_EQ(system(1)->pose.m[3][1], 9.0f) << "a move in the same frame wins over the link";
    world->apply_pending(0, nullptr);
    EXPECT_EQ(system(1)->pose.m[0][0], 2.0f);
    // The local x of 1 is scaled by the node's 2 and shifted by its 10: 1 * 2 + 10 = 12.
    EXPECT_EQ(system(1)->pose.m[3][0], 12.0f);
    const u8 *nodes = static_cast<const u8 *>(system(1)->linked_scene_graph);
    ASSERT_NE(nodes, nullptr);
    u32 count;
    memcpy(&count, nodes, 4);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(system(1)->link_id, 5u);

    // A link record whose graph resolved to nothing is dropped.
    link(1, nullptr, 0, at(0, 0, 0), 0);
    EXPECT_EQ(world->links.size(), 1u);

    struct Case {
        u32 policy;
        bool alive, spawning;
    };
    // A fresh world per case lets id 1 be used again. Each case's graph dies at the end of its
    // round while the world lives on until the next make_world, so the world must have let go of
    // it by then.
    for (const Case &c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        make_world(nullptr);
        const auto g = graph(at(0, 0, 0));
        create(1, data);
        link(1, g.get(), 0, at(0, 5, 0), c.policy);
        // Without a particle, a stopped effect would retire at the next pending step, and policy 1
        // would look the same as policy 0.
        frame(0.1f, camera.get());
        frame(0.1f, camera.get()); // a particle, so that a stopped effect lives on
        world->scene_graph_destroyed(g.get());
        world->apply_pending(0, nullptr);
        EXPECT_TRUE(world->links.empty()) << c.policy;
        ASSERT_EQ(system(1) != nullptr, c.alive) << c.policy;
        if (!c.alive) continue;
        EXPECT_EQ(system(1)->spawning != 0, c.spawning) << c.policy;
        EXPECT_EQ(system(1)->linked_scene_graph, nullptr);
    }
}

TEST_F(RenderParticleWorldTest, TheSimulationSlotComesFromTheSetting) {
    EXPECT_EQ(particle_simulation_slot(), 0u) << "missing";
    // The results fit a value cut to a whole number and tested against zero: 0.9 becomes 0 and
    // gives slot 0, while -1 is not 0 and gives slot 1.
    const std::pair<float, u32> cases[] = {{0.9f, 0}, {1.0f, 1}, {2.0f, 1}, {-1.0f, 1}, {0.0f, 0}};
    for (const auto &[value, slot] : cases) {
        set_lod(value);
        EXPECT_EQ(particle_simulation_slot(), slot) << value;
    }
    set_lod(1.0f, render_settings::BOOL);
    EXPECT_EQ(particle_simulation_slot(), 0u) << "not a float";
}

TEST_F(RenderParticleWorldTest, EntriesCarryBoxMaskShadowCopyAndIndex) {
    Writer plain = burst_writer({{0, 5, 0}, {1, 6, 1}});
    Writer shadowed = plain;
    shadowed.shadow_caster = 1;
    shadowed.extra_views = 1;
    create(1, effect(plain), at(0, 0, 0));
    create(2, effect(shadowed), at(0, 0, 0));
    create(3, effect(idle_writer(100.0f)));
    frame(0.1f, camera.get());
    // Nothing simulated into the box yet: every entry is hidden, the shadow one copied all the same.
    const CullableObjects &set = world->instance_culling();
    ASSERT_EQ(set.count, 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(set.words(CullableObjects::FLAGS)[i], 0u) << i;
        EXPECT_EQ(set.words(CullableObjects::HANDLE)[i], i) << "bits cleared";
        EXPECT_EQ(set.words(CullableObjects::RENDER_CLASS)[i],
                  render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM]);
    }
    EXPECT_EQ(world->shadow_culling().count, 1u);

    frame(0.1f, camera.get());
    EXPECT_EQ(set.words(CullableObjects::FLAGS)[0], 1u);
    // The shadow and extra view options add bits 2 and 4 to the plain entry's 1, which makes 7.
    EXPECT_EQ(set.words(CullableObjects::FLAGS)[1], 7u);
    EXPECT_EQ(set.words(CullableObjects::FLAGS)[2], 0u) << "an empty box stays hidden";
    // Columns run x, y, z from the minimum and from the maximum. The particles are at (0, 5, 0)
    // and (1, 6, 1), so the least y is 5 and the greatest z is 1.
    EXPECT_EQ(set.column(CullableObjects::LOCAL_MIN_X + 1)[0], 5.0f);
    EXPECT_EQ(set.column(CullableObjects::LOCAL_MAX_X + 2)[0], 1.0f);
    ASSERT_EQ(world->shadow_culling().count, 1u);
    EXPECT_EQ(world->shadow_culling().words(CullableObjects::FLAGS)[0], 7u);

    // dt 0 refreshes the entries without simulating.
    const float time = system(1)->time;
    frame(0.0f, camera.get());
    EXPECT_EQ(system(1)->time, time);
    EXPECT_EQ(set.words(CullableObjects::FLAGS)[0], 1u);
}

TEST_F(RenderParticleWorldTest, OutOfViewOnlyAlwaysSimulatedInstancesAdvance) {
    // Being endless matters here. An effect with a finite life has to keep its time running out of
    // view, or it would never reach its end and its id would never come back.
    Writer endless = burst_writer({{0, -5, 0}}, 2e9f);
    endless.update_cull_distance = 50.0f; // may stop while culled
    create(1, effect(burst_writer({{0, -5, 0}})), at(0, 0, 0));
    create(2, effect(endless), at(0, 0, 0));
    frame(0.1f, camera.get());
    frame(0.1f, camera.get());
    frame(0.1f, camera.get());
    EXPECT_TRUE(system(1)->always_simulate);
    EXPECT_FALSE(system(2)->always_simulate);
    const float times[2] = {system(1)->time, system(2)->time};
    frame(0.1f, camera.get());
    EXPECT_GT(system(1)->time, times[0]) << "behind the camera but always simulated";
    EXPECT_EQ(system(2)->time, times[1]) << "behind the camera";
    EXPECT_EQ(world->instance_culling().words(CullableObjects::FLAGS)[0], 1u)
        << "the frustum is the view's to cull";

    // Without a camera only the always simulated advance, and the entries stay.
    frame(0.1f, nullptr);
    // Two steps of 0.1 s have passed since times[0] was read. The margin of 0.15 allows for
    // rounding, yet is more than one step alone would give.
    EXPECT_GT(system(1)->time, times[0] + 0.15f);
    EXPECT_EQ(system(2)->time, times[1]);
}

// Endless effects that may stop while culled (update distance 50 m); the camera looks along +y.
TEST_F(RenderParticleWorldTest, UpdateCullingTestsTheBoxOrWhereAnEmptyEffectEmits) {
    Writer idle = idle_writer(2e9f);
    idle.update_cull_distance = 50.0f;
    // The effect sits at y = 0.5; its clouds burst at local y offsets.
    auto bursting = [](float a, float b) {
        Writer w = burst_writer({{0, a, 0}, {0, b, 0}}, 2e9f);
        w.update_cull_distance = 50.0f;
        return w;
    };
    // With the effect at y = 0.5, bursts at 0 and -1.5 land at 0.5 and -1: the centre, -0.25, is
    // behind the camera but the box reaches in front. Bursts at -1.5 and -2 land at -1 and -1.5,
    // both behind.
    const struct {
        Writer writer;
        Matrix4x4 pose;
        bool advances;
        const char *what;
    } cases[] = {
        {idle, at(0, 5, 0), true, "no particle, 5 m before the camera"},
        {idle, at(0, 80, 0), false, "no particle, beyond the update distance"},
        {idle, at(0, -5, 0), false, "no particle, behind the camera"},
        {bursting(0.0f, -1.5f), at(0, 0.5f, 0), true, "a box across the near plane, centre behind it"},
        {bursting(-1.5f, -2.0f), at(0, 0.5f, 0), false, "a box wholly behind the camera"},
    };
    for (u32 i = 0; i < std::size(cases); ++i)
        create(i + 1, effect(cases[i].writer), cases[i].pose);
    // The first update always runs; the bursts reach the box in the second.
    for (u32 f = 0; f < 3; ++f)
        frame(0.1f, camera.get());
    float times[std::size(cases)];
    for (u32 i = 0; i < std::size(cases); ++i) {
        // A guard on the setup: an instance that is always simulated would advance whatever the
        // culling decides, and the comparison below would say nothing about it.
        ASSERT_FALSE(system(i + 1)->always_simulate) << cases[i].what;
        times[i] = system(i + 1)->time;
    }
    frame(0.1f, camera.get());
    for (u32 i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(system(i + 1)->time > times[i], cases[i].advances) << cases[i].what;
    EXPECT_EQ(system(4)->particle_count, 2u);
    EXPECT_EQ(world->instance_culling().words(CullableObjects::FLAGS)[0], 0u) << "an empty box stays hidden";
}

TEST_F(RenderParticleWorldTest, FourWorkersFillTheSameSetsAsOne) {
    std::vector<Vector3> points;
    for (u32 i = 0; i < 5; ++i)
        points.push_back({float(i) - 2.0f, 5.0f + float(i), 0.5f * float(i)});
    Writer w = burst_writer(points);
    w.shadow_caster = 1;
    const void *data = effect(w);
    std::vector<std::vector<float>> boxes[2];
    for (u32 workers : {1u, 4u}) {
        // The world holds a pointer to the job manager, which lives for one round only. That is
        // why the world is reset at the end of the round, before jobs, pool and threads go.
        ThreadManager threads(allocator(), "main");
        ThreadPool pool(workers, threads);
        JobManager jobs(pool);
        make_world(&jobs);
        for (u32 id = 1; id <= 57; ++id)
            create(id, data, at(float(id % 7) - 3.0f, 5.0f + float(id % 5), 0.0f));
        for (u32 f = 0; f < 3; ++f)
            frame(0.1f, camera.get());
        const CullableObjects &set = world->instance_culling();
        std::vector<std::vector<float>> &out = boxes[workers == 4];
        // A row is the six bounds of the box, the flags and the handle, kept in the set's order.
        // Comparing the two lists therefore catches entries that swapped places as well as wrong
        // bounds.
        for (u32 i = 0; i < set.count; ++i) {
            std::vector<float> row;
            for (u32 c = 0; c < 6; ++c)
                row.push_back(set.column(CullableObjects::LOCAL_MIN_X + c)[i]);
            row.push_back(float(set.words(CullableObjects::FLAGS)[i]));
            row.push_back(float(set.words(CullableObjects::HANDLE)[i]));
            out.push_back(row);
        }
        EXPECT_EQ(world->shadow_culling().count, 57u);
        world.reset();
    }
    EXPECT_EQ(boxes[0].size(), 57u);
    EXPECT_EQ(boxes[0], boxes[1]);
}

TEST_F(RenderParticleWorldTest, AnswersForAReloadedSmallerLayoutWriteNothing) {
    // The answers name the second cloud, its third channel and the second variable; the new data
    // under the same id has one cloud of one channel and no variable.
    Writer big = burst_writer({{0, 5, 0}, {0, 5, 0}}, 100.0f, 2);
    big.variable(1, 0, 0, 0);
    big.variable(2, 0, 0, 0);
    const void *before = effect(big);
    const void *after = effect(burst_writer({{0, 5, 0}}));
    create(1, before);
    frame(0.1f, camera.get());
    frame(0.1f, camera.get());

    std::vector<Vector4> values(3, Vector4{7, 7, 7, 7});
    Payload field(32 + 16 * 3);
    // Effect 1, cloud 1, three values, channel offset 32. The cloud has three channels of 16 bytes
    // at offsets 0, 16 and 32, so this names the third.
    field.put(8, u32(1)).put(12, u32(1)).put(16, u32(3)).put(20, u32(32));
    memcpy(field.bytes.data() + 32, values.data(), 48);
    Payload heights(24 + 4 * 4);
    heights.put(8, u32(1)).put(12, u32(1)).put(16, u32(0)).put(20, u32(2));

    // Applied to the old layout the field answer lands in the channel.
    apply(rec::VECTOR_FIELD_ANSWER, field);
    world->apply_pending(0, nullptr);
    ParticleCloud &cloud = *system(1)->clouds[1];
    Vector4 written;
    // Channels lie one after another, each with room for the full capacity. The two before this
    // one take 32 bytes per particle, so with a capacity of 4 the third starts at byte 128.
    memcpy(&written, cloud.data() + 32 * cloud.record->capacity, 16);
    EXPECT_EQ(written.x, 7.0f);

    // Reloaded to the small layout before the answers apply.
    apply(rec::VECTOR_FIELD_ANSWER, field);
    apply(rec::HEIGHTFIELD_ANSWER, heights);
    variable(1, 1, {1, 1, 1});
    // The answers above are still waiting when the reload and the create swap the data under id 1.
    // A check made as they arrived would have passed, so they have to be checked against the
    // layout in place when they are applied.
    apply(rec::RELOAD, Payload(32).put(8, reinterpret_cast<u64>(before)).put(24, u64(77)));
    create(1, after);
    world->apply_pending(0, nullptr);
    ASSERT_NE(system(1), nullptr);
    EXPECT_EQ(system(1)->variables.size(), 0u);
    EXPECT_EQ(system(1)->clouds.size(), 1u);
    // Under ASan a write past the small instance's buffers fails here.
    apply(rec::VECTOR_FIELD_ANSWER, Payload(field).put(12, u32(0)));
    world->apply_pending(0, nullptr);
}

TEST_F(RenderParticleWorldTest, ValueRecordsFromFourWorkersAreAppliedOneAtATime) {
    const void *data = effect(burst_writer({{0, 5, 0}}));
    for (u32 id = 1; id <= 4; ++id)
        create(id, data);
    std::vector<std::thread> workers;
    for (u32 t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // Each thread writes variables for its own effect, while the life times go round ids 1
            // to 4 in every thread. So the threads meet both in the shared lists and on the same
            // keys.
            for (u32 i = 0; i < 200; ++i) {
                variable(1 + t, 0, {float(i), 0, 0});
                id_value(rec::SKIP_TIME, 1 + t, 0.0f);
                id_value(rec::LIFE_TIME, 1 + (i % 4), 50.0f);
            }
        });
    for (std::thread &w : workers)
        w.join();
    // Four threads of 200 rounds make 800 variable writes, each kept until the pending step. The
    // two maps hold one entry per effect id, so they stay at four; a lost or torn insert would
    // change one of these counts.
    EXPECT_EQ(world->variable_writes.size(), 800u);
    EXPECT_EQ(world->variable_heads.count, 4u);
    EXPECT_EQ(world->life_times.count, 4u);
    world->apply_pending(0, nullptr);
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// Light visualizers of a test: each hands one render light to the gather.
struct LightFactory : ParticleVisualizerFactory {
    struct Gatherer : ParticleVisualizer {
        explicit Gatherer(RenderLight *l) : light(l) {}
        // `out` is untyped in the interface, so this cast has to name the same array type that the
        // world passes in.
        void gather_lights(void *out, float, float) override {
            static_cast<Array<RenderLight *> *>(out)->push_back(light);
        }
        RenderLight *light;
    };
    ParticleVisualizer *create(u32, const ParticleVisualizerSetup &setup) override {
        // Deals out the lights in turn and starts over when there are more visualizers than
        // lights. The modulo needs `lights` to be filled before the first visualizer is made.
        return make_new<Gatherer>(*setup.allocator, lights[made++ % lights.size()]);
    }
    std::vector<RenderLight *> lights;
    u32 made = 0;
};

TEST_F(RenderParticleWorldTest, GatheredLightsGetEntriesKeyedByTheWorldClassAndPosedByTheirNode) {
    LightState state = {};
    state.falloff_end = 2.0f;
    const Light source(nullptr, 0, state, 0);
    RenderLight by_node(source, 0), own(source, 0);
    const auto g = graph(at(3, 0, 0));
    // One light takes its pose from node 0 of the graph. The other has the node index 0xFFFFFFFF,
    // which stands for no node, and falls back on its own world_pose.
    by_node.scene_graph = g.get();
    own.node = 0xFFFFFFFF;
    own.world_pose = at(0, 7, 0);
    LightFactory factory;
    factory.lights = {&by_node, &own};
    // The factory is in place before the effect is created, so that its visualizers come from it.
    world->visualizers = &factory;
    Writer w = burst_writer({{0, 5, 0}, {0, 5, 0}});
    w.clouds[0].visualizer(1);
    w.clouds[1].visualizer(1);
    create(1, effect(w));
    frame(0.1f, camera.get());
    ASSERT_EQ(world->lights.size(), 2u);
    const CullableObjects &set = world->light_culling();
    ASSERT_EQ(set.count, 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(set.words(CullableObjects::RENDER_CLASS)[i],
                  render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD]);
        EXPECT_EQ(set.words(CullableObjects::FLAGS)[i], 1u);
        EXPECT_EQ(set.words(CullableObjects::HANDLE)[i], i);
    }
    // Elements 12 and 13 of the matrix are the x and y of its translation. Entry 0 is the light of
    // the first cloud and entry 1 that of the second, the same order as in light_records, which
    // the handle indexes.
    EXPECT_EQ(set.column(CullableObjects::MATRIX + 12)[0], 3.0f) << "the node's pose";
    EXPECT_EQ(set.column(CullableObjects::MATRIX + 13)[1], 7.0f) << "its own pose";
    EXPECT_EQ(world->light_records()[1], &own);
    EXPECT_EQ(world->instance_culling().words(CullableObjects::HANDLE)[0], 0u) << "the lights bit is cleared";
}

} // namespace
} // namespace tarrowen::test
