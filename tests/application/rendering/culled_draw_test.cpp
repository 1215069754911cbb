/*
 * Checks how a culled draw turns visible objects into work: splitting items into chunks, running
 * the chunks as jobs with their own contexts, building the draw list and picking the meshes of a
 * level of detail. The job tests share a fixture with a real four-thread pool and a recording
 * device. Its draw callback only notes which contexts an item was drawn with, so the tests can
 * check the split afterwards.
 */
#include "application/rendering/culled_draw.h"

#include "application/rendering/lod_object.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/settings.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/mesh_fixture.h"
#include "engine/scene/render_mesh_object.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "support/recording_render_device.h"

#include <atomic>
#include <cstring>
#include <gmock/gmock.h>
#include <map>
#include <mutex>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

// The chunk is items / (threads x 16), rounded down but at least 1, and the jobs are items /
// chunk, rounded up. 10000 items on 4 threads give 10000 / 64 = 156 per chunk; 64 such chunks
// cover 9984 items, so a 65th job takes the last 16. No threads at all still gives chunks of 1.
TEST(DrawChunkingTest, AboutSixteenChunksPerThread) {
    struct Case {
        u32 items, threads, chunk, jobs;
    } cases[] = {
        {100, 4, 1, 100}, {10000, 4, 156, 65}, {0, 4, 1, 0},   {1, 4, 1, 1},
        {64, 4, 1, 64},   {65, 1, 4, 17},      {10, 0, 1, 10},
    };
    for (const Case &c : cases) {
        const DrawChunking d = DrawChunking::of(c.items, c.threads);
        EXPECT_EQ(d.chunk, c.chunk) << c.items << " on " << c.threads;
        EXPECT_EQ(d.jobs, c.jobs) << c.items << " on " << c.threads;
    }
}

class CulledDrawSettingsTest : public WithGlobalAllocators {};

TEST_F(CulledDrawSettingsTest, LodMultiplierIsOneUnlessANumberIsSet) {
    {
        render_settings table(memory_globals::default_allocator());
        EXPECT_EQ(culled_draw::lod_multiplier(table), 1.0f);
        table.entries.push_back({{}, IdString32("lod_object_multiplier").id()});
        table.entries[0].value.kind = render_settings::NONE;
        // A setting that exists but holds a bool counts as not set, so the multiplier stays 1
        // until a float replaces it.
        table.entries[0].value.set_bool(true);
        EXPECT_EQ(culled_draw::lod_multiplier(table), 1.0f);
        table.entries[0].value.set_float(2.5f);
        EXPECT_EQ(culled_draw::lod_multiplier(table), 2.5f);
    }
}

// Holds the job system, the device and the view that the draw tests share. Members are built in
// the order they are declared, so the pool must stay after its manager and the jobs after the
// pool.
class CulledDrawTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    // The comma expression creates the thread arena before the device, the first member, is built.
    // Moving it into the constructor's body would run it after all the members.
    CulledDrawTest()
        : device((memory_globals::create_thread_arena(), memory_globals::default_allocator())),
          manager(memory_globals::default_allocator(), "main"), pool(4, manager), jobs(pool),
          contexts(memory_globals::default_allocator()),
          resource_contexts(memory_globals::default_allocator()) {
        view = {};
        view.job_manager = &jobs;
        view.device = &device;
        view.pass_context_index = 3;
        view.layer = &layer;
        view.user = this;
        view.render_contexts = &contexts;
        view.resource_contexts = &resource_contexts;
        // The lambda captures nothing, so the fixture comes back through view.user. Jobs on
        // several threads call it at once, hence the lock around the map.
        view.draw_item = [](const CulledDraw &v, const DrawItem &item, RenderContext &c,
                            RenderResourceContext &r, Array<u32> &) {
            CulledDrawTest &self = *static_cast<CulledDrawTest *>(v.user);
            std::lock_guard<std::mutex> lock(self.drawn_lock);
            self.drawn[item.slot].push_back({&c, &r});
        };
    }
    // The tests leave the contexts they took in the two arrays, and they go back to the device
    // here, while it still exists.
    ~CulledDrawTest() override {
        device.release_render_contexts(contexts.data(), contexts.size());
        for (RenderResourceContext *r : resource_contexts)
            device.release_resource_context(r, true);
        contexts.clear();
        resource_contexts.clear();
    }
    // GoogleTest calls this before the destructor, so the releases there run when this thread's
    // arena is already gone.
    void TearDown() override { memory_globals::destroy_thread_arena(); }

    RecordingRenderDevice device;
    ThreadManager manager;
    ThreadPool pool;
    JobManager jobs;
    RenderLayerSlot layer = {2};
    Array<RenderContext *> contexts;
    Array<RenderResourceContext *> resource_contexts;
    CulledDraw view;
    std::mutex drawn_lock;
    std::map<u32, std::vector<std::pair<RenderContext *, RenderResourceContext *>>> drawn;
};

TEST_F(CulledDrawTest, EveryItemIsDrawnOnceIntoItsJobsOwnContexts) {
    std::vector<DrawItem> items;
    for (u32 i = 0; i < 1000; ++i)
        items.push_back({i, 2});
    contexts.push_back(device.allocate_render_context()); // the view's own context stays first
    RenderContext *view_context = contexts[0];
    bool ran_meanwhile = false;
    culled_draw::draw(
        view, items.data(), u32(items.size()), [](void *p) { *static_cast<bool *>(p) = true; },
        &ran_meanwhile);
    // The callback sets the flag through the pointer passed to draw, so it has run by the time
    // draw returns.
    EXPECT_TRUE(ran_meanwhile);
    // 1000 / 64 gives chunks of 15, and 1000 / 15 rounded up gives 67 jobs: 66 full ones and one
    // of 10 items. With the view's own context in front, 68 render contexts are expected.
    const DrawChunking split = DrawChunking::of(1000, 4);
    ASSERT_EQ(contexts.size(), 1 + split.jobs);
    ASSERT_EQ(resource_contexts.size(), split.jobs);
    EXPECT_EQ(contexts[0], view_context);
    ASSERT_EQ(drawn.size(), 1000u);
    std::map<RenderContext *, u32> per_context;
    std::map<RenderContext *, RenderResourceContext *> pairing;
    for (auto &[slot, draws] : drawn) {
        ASSERT_EQ(draws.size(), 1u) << slot;
        ++per_context[draws[0].first];
        // A job's render context always goes with the same resource context.
        auto [it, fresh] = pairing.emplace(draws[0].first, draws[0].second);
        EXPECT_EQ(it->second, draws[0].second);
    }
    // As many contexts as jobs were drawn into, so no two jobs shared one and none stayed unused.
    // The view's own context took no draw.
    EXPECT_EQ(per_context.size(), split.jobs);
    EXPECT_EQ(per_context.count(view_context), 0u);
    for (u32 j = 1; j < contexts.size(); ++j) {
        EXPECT_EQ(contexts[j]->shader_context_index, 3);
        EXPECT_EQ(contexts[j]->layer, &layer);
        EXPECT_LE(per_context[contexts[j]], split.chunk);
    }
}

TEST_F(CulledDrawTest, AnEmptyListStartsNoJobAndTakesNoContext) {
    bool ran_meanwhile = false;
    // The item pointer may be null when the count is 0. The callback still runs, although there
    // are no jobs to wait for.
    culled_draw::draw(
        view, nullptr, 0, [](void *p) { *static_cast<bool *>(p) = true; }, &ran_meanwhile);
    EXPECT_TRUE(ran_meanwhile);
    EXPECT_TRUE(contexts.empty());
    EXPECT_TRUE(resource_contexts.empty());
    EXPECT_TRUE(drawn.empty());
}

TEST_F(CulledDrawTest, TheDrawListIsTheCulledListsThenTheUnculledRecords) {
    CullableObjects set(memory_globals::default_allocator());
    for (u32 slot : {20u, 21u, 22u}) {
        CullableRecord r = {};
        r.world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        r.local_min = {-1, -1, -1, 1};
        r.local_max = {1, 1, 1, 1};
        r.handle = slot;
        // The low part of the word is the class, here 2, 3 and 4 for slots 20, 21 and 22; the top
        // byte must not show up in the draw list.
        r.class_word = (slot - 18) | (1u << 24);
        set.add(r, 0xFFFFFFFF, 0);
    }
    // These index the object set, not the slots: 2 is the record of slot 22 and 0 that of slot 20.
    // The count of 2 below leaves the last two zeros out.
    u32 visible[4] = {2, 0, 0, 0};
    CullingList list = {};
    list.indices = visible;
    list.objects = &set;
    list.count = 2;
    CullingList nothing = {};
    CullableRecord unculled = {};
    unculled.handle = 30;
    unculled.class_word = 8 | (7u << 24);
    const CullingList *lists[2] = {&list, &nothing};
    Array<DrawItem> out(memory_globals::default_allocator());
    culled_draw::build_draw_list(out, lists, 2, &unculled, 1);
    std::vector<std::pair<u32, u32>> got;
    for (const DrawItem &d : out)
        got.push_back({d.slot, d.klass});
    // The visible order is kept, not sorted by slot. The empty list adds nothing, and the unculled
    // record loses its top byte of 7 and keeps class 8.
    EXPECT_THAT(
        got, ElementsAre(std::pair<u32, u32>{22, 4}, std::pair<u32, u32>{20, 2}, std::pair<u32, u32>{30, 8}));
}

class LodMeshesTest : public MeshFixture {};

TEST_F(LodMeshesTest, OnlyStepMeshesVisibleInTheDefaultContextAreDrawn) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    RenderMeshObject shown(a, *mesh, 0, 0), shadow_only(a, *mesh, 0, 0), hidden(a, *mesh, 0, 0);
    // A mesh needs bit 0 in both its culling flags and its visibility flags to be drawn. The
    // second object lacks it in the first, the third in the second.
    shown.culling_flags = 1, shown.visibility_flags = 1;
    shadow_only.culling_flags = 2, shadow_only.visibility_flags = 3;
    hidden.culling_flags = 1, hidden.visibility_flags = 2; // its default bit is off
    void *objects[4] = {&shown, &shadow_only, &hidden, &shown};

    UnitLodObjectDesc description(a);
    description.steps.push_back(UnitLodObjectDesc::Step(a));
    // The upper bound comes first: the step covers heights from 1 down to 0, so the override of
    // 0.5 below selects it.
    const float range[2] = {1.0f, 0.0f};
    memcpy(description.steps[0].values, range, sizeof range);
    LODObject lod(description, nullptr, 0);
    RenderLODObject twin(a, lod, nullptr, 0, 0);
    // The members name slots in the objects array. Slots 3 and 0 both hold the shown mesh, so the
    // result is 3 then 0: the members' order with the two others dropped.
    for (u32 slot : {3u, 1u, 2u, 0u})
        twin.steps[0].members.push_back({MESH_CLASS, slot});
    twin.height_override = 0.5f;

    CulledDraw view = {};
    view.objects = objects;
    view.lod_multiplier = 1.0f;
    Array<u32> out(a);
    culled_draw::lod_meshes(view, twin, out);
    EXPECT_THAT(std::vector<u32>(out.begin(), out.end()), ElementsAre(3u, 0u));
}

} // namespace
} // namespace tarrowen::test
