/*
 * Runs the culler against a fake occlusion kit that records the calls it gets and returns answers
 * set by each test. The usual path is to build a culler with a tome, add objects to the store,
 * name them in four lists, cull, and read the survivors from the same lists. Other tests cover the
 * kit's memory blocks, line of sight, configuration by name and the sun shadow query, which runs
 * as a job and must be waited for before its results are read.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/scene/cullable_test_support.h"
#include "engine/scene/culling.h"
#include "engine/scene/culling_test_support.h"
#include "engine/scene/umbra_culler.h"
#include "support/captured_log.h"
#include "support/fake_occl_runtime.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// Just an address to hand around: what lies behind it is an int, so nothing may read it as a tome.
const occl::Tome *a_tome() {
    static int tome;
    return reinterpret_cast<const occl::Tome *>(&tome);
}

// Objects of this render class are kept without being looked up, even when they have an id inside
// the tome.
const u32 TERRAIN = 40;

class UmbraCullerTest : public WithJobPool {
protected:
    // With ten objects in the tome, ids such as 11 and 12 lie past its end.
    UmbraCullerTest() { kit.objects = 10; }

    // Settings are read at construction, so a test passes them here; later changes go through
    // set_config.
    UmbraCuller &culler(CullingSettings settings = {}) {
        made.reset(new UmbraCuller(*jobs, settings, &kit));
        made->terrain_class = TERRAIN;
        made->set_tome(a_tome());
        return *made;
    }
    // An object of the store with its occlusion id and flags byte.
    u32 object(u32 occlusion_id, u32 flags = 1, u32 render_class = 3) {
        // The handle is the object's index in the store and also its x position, which lets a box
        // test tell objects apart by their bounds.
        const u32 h = store.count;
        store.add(cullable(h, translation(float(h), 0, 0), 1.0f, flags, render_class, occlusion_id), 0, 0);
        return h;
    }
    // The four lists, each naming the given objects.
    void lists_of(std::vector<std::vector<u32>> objects) {
        for (u32 k = 0; k < 4; ++k) {
            indices[k] = objects[k];
            // The index array is padded with zeros to a multiple of four, so five objects give
            // eight entries, while the list's count stays at five.
            indices[k].resize((objects[k].size() + 3) & ~size_t(3), 0);
            // The masks start with a pattern that is neither clear nor fully set, so results
            // cannot come from freshly zeroed memory.
            mask[k].assign(indices[k].size(), 0xABABABAB);
            lists[k] = {nullptr, mask[k].data(), indices[k].data(),     nullptr, nullptr, nullptr,
                        nullptr, &store,         u32(objects[k].size())};
        }
    }
    // Culling compacts the indices in place and lowers the count, so the survivors are the first
    // count entries.
    std::vector<u32> kept(u32 k) const { return {indices[k].begin(), indices[k].begin() + lists[k].count}; }
    void cull() { made->cull(camera_matrix, {1, 2, 3}, lists, nullptr, nullptr); }

    CapturedLog log;
    // Declared before the culler, which calls into it, so that it is destroyed after it.
    FakeOcclRuntime kit;
    std::unique_ptr<UmbraCuller> made;
    CullableObjects store{allocator()};
    std::vector<u32> indices[4], mask[4];
    CullingList lists[4];
    Matrix4x4 camera_matrix = translation(0, 0, 0);
};

TEST_F(UmbraCullerTest, ConstructionLogsTheKitsVersion) {
    // The first version is the one the culler expects; the second differs and adds a warning, but
    // construction still completes.
    struct Case {
        occl::Version version;
        bool mismatch;
    } cases[] = {{{3, 4, 15}, false}, {{3, 5, 0}, true}};
    for (const Case &c : cases) {
        CapturedLog captured;
        kit.kit_version = c.version;
        UmbraCuller culler(*jobs, CullingSettings(), &kit);
        char expected[64];
        snprintf(expected, sizeof expected, "Init version: %d.%d.%d :: 16 threads", c.version.major,
                 c.version.minor, c.version.revision);
        EXPECT_TRUE(captured.contains(expected)) << captured.text;
        EXPECT_TRUE(captured.contains("Umbra")) << captured.text;
        EXPECT_EQ(captured.contains("Version mismatch"), c.mismatch) << captured.text;
        // The flag starts as done, so waiting when no shadow query was ever started returns at
        // once.
        EXPECT_EQ(culler.shadow_done, 1u);
        EXPECT_EQ(culler.shadow_culling, 1u);
        EXPECT_EQ(culler.toggled_off, 0u);
    }
}

TEST_F(UmbraCullerTest, TheTomeGetsItsObjectsInBlocksOfTheKitsSizes) {
    kit.gate_size = 40;
    culler();
    const std::vector<size_t> queries = kit.block_sizes("create_query");
    // Sixteen slots with two queries each, plus one, make 33.
    EXPECT_EQ(queries, std::vector<size_t>(33, 102400)); // portal and shadow per slot, shadow set-up
    EXPECT_EQ(kit.block_sizes("create_occlusion_buffer"), std::vector<size_t>(17, 67584));
    EXPECT_EQ(kit.block_sizes("create_visibility"), std::vector<size_t>(17, 128));
    EXPECT_EQ(kit.block_sizes("create_index_list"), std::vector<size_t>(33, 32));
    // The shadow state is one block of 53248 bytes for each of the sixteen slots, not sixteen
    // separate blocks.
    EXPECT_EQ(kit.block_sizes("create_shadow_state"), std::vector<size_t>(1, 16 * 53248));
    // This size comes from the kit, so it follows the value set at the start of the test.
    EXPECT_EQ(kit.block_sizes("gate_state"), std::vector<size_t>(1, 40));
    EXPECT_EQ(kit.count("bind_query"), 33u);
    made->release_tome();
    EXPECT_EQ(made->tome, nullptr);
    EXPECT_EQ(made->gate_state, nullptr);
    // Releasing the tome also gives back the caster array's storage, not only its contents.
    EXPECT_EQ(made->shadow_casters.capacity(), 0u);
}

TEST_F(UmbraCullerTest, TomeObjectsGoToThePortalQueryAndTheRestToTheBuffer) {
    CullingSettings settings;
    settings.portal_query_distance = 33;
    settings.portal_query_accurate_occlusion_threshold = 0; // passed as -1
    culler(settings);
    // Id 0 means no place in the tome, 12 is past its ten objects, 5 is inside it, and 6 is inside
    // it but of the terrain class.
    const u32 no_id = object(0), past_tome = object(12), in_tome = object(5), terrain = object(6, 1, TERRAIN);
    const u32 plain = object(8), queried = object(7, 1 | CULLABLE_OCCLUSION_QUERY),
              always = object(9, 1 | CULLABLE_ALWAYS_VISIBLE),
              unseen = object(4, 1 | CULLABLE_OCCLUSION_QUERY);
    // Slots 0 and 3 both report id 5, so the merge has to cope with the same id arriving twice.
    kit.portal_ids[0] = {5};
    kit.portal_ids[3] = {7, 5};
    lists_of({{no_id, past_tome, in_tome, terrain}, {}, {}, {plain, queried, always, unseen}});
    cull();

    ASSERT_EQ(kit.portal_calls.size(), 16u);
    for (const FakeOcclRuntime::PortalCall &c : kit.portal_calls) {
        EXPECT_EQ(c.slot_count, 16);
        EXPECT_EQ(c.reserved, 4);
        EXPECT_EQ(c.flags, 0u);
        EXPECT_EQ(c.distance, 33.0f);
        EXPECT_EQ(c.threshold, -1.0f);
        // The filter holds id 5 from the first list and, from the fourth, just the objects flagged
        // for an occlusion query. Terrain, the plain object and the one that is always visible
        // stay out.
        EXPECT_EQ(c.filter, (std::vector<u32>{5, 7, 4}));
    }
    EXPECT_EQ(kit.count("test_box"), 2u) << "ids 0 and past the tome are tested against the buffer";
    EXPECT_EQ(kit.count("merge_buffer"), 16u);
    // Each found id marks the list it came from: the first list's object in the tome stays too.
    EXPECT_EQ(kept(0), (std::vector<u32>{no_id, past_tome, in_tome, terrain}));
    // Id 4 went into the query but no slot found it, so it is dropped as well.
    EXPECT_EQ(kept(3), (std::vector<u32>{queried, always})) << "without bits 2 and 3 the object is culled";
    for (const CullingList &l : lists)
        EXPECT_EQ(l.pending, nullptr);
}

TEST_F(UmbraCullerTest, AFailedSlotIsLoggedAndItsResultsAreKept) {
    culler();
    const u32 in_tome = object(5), hidden = object(6);
    kit.portal_ids[2] = {5};
    // Slot 2 reports an error as well as a found id. The error is logged and the id still counts,
    // while id 6, found by no slot, is culled.
    kit.portal_error[2] = 7;
    lists_of({{in_tome, hidden}, {}, {}, {}});
    cull();
    EXPECT_TRUE(log.contains("Error 7 from queryPortalVisibility.")) << log.text;
    EXPECT_EQ(kept(0), std::vector<u32>{in_tome});
}

TEST_F(UmbraCullerTest, CoverageAndContributionThresholds) {
    CullingSettings settings;
    // The contribution limit of 50 applies past distance 100. Id 3 stays because it is near, at
    // 50; id 4, at 150 with contribution 1, goes; id 5, also at 150 but with 60, stays.
    settings.portal_query_contribution_threshold = 50;
    settings.portal_query_contribution_threshold_distance = 100;
    culler(settings);
    // Covering 0.6: under 50, but not under the third list's 0.5.
    kit.box = [](const float *, const float *, float *coverage) {
        *coverage = 0.6f;
        return 1;
    };
    const u32 near_small = object(3), far_small = object(4), far_big = object(5);
    kit.portal_ids[0] = {3, 4, 5};
    kit.distance = {{3, 50.0f}, {4, 150.0f}, {5, 150.0f}};
    kit.contribution = {{3, 1.0f}, {4, 1.0f}, {5, 60.0f}};
    // Neither object has a tome id, so both are judged by their box's coverage of 0.6. The first
    // list requires 50 and drops a; the third requires 0.5 and keeps b.
    const u32 a = object(0), b = object(0);
    lists_of({{a, near_small, far_small, far_big}, {}, {b}, {}});
    cull();
    EXPECT_EQ(kept(0), (std::vector<u32>{near_small, far_big}));
    EXPECT_EQ(kept(2), std::vector<u32>{b});
}

TEST_F(UmbraCullerTest, ConfigurationByName) {
    culler();
    EXPECT_TRUE(made->set_config("portal_query_contribution_threshold", 3.0f));
    EXPECT_EQ(made->portal_query_contribution_threshold, 3.0f);
    // An unknown name is refused and logged.
    EXPECT_FALSE(made->set_config("portal_query_range", 1.0f));
    EXPECT_TRUE(log.contains("'portal_query_range' is not a valid umbra config value")) << log.text;
    made->toggle();
    made->toggle_shadow_culling();
    EXPECT_EQ(made->toggled_off, 1u);
    EXPECT_EQ(made->shadow_culling, 0u);
}

TEST_F(UmbraCullerTest, LineOfSightQueries) {
    // This culler has no tome, and each query then has its own fallback: pairs are left unwritten,
    // each target counts all nine segments as clear, and the shared targets all come out visible.
    UmbraCuller without(*jobs, CullingSettings(), &kit);
    // Three floats a point, so 600 floats are 200 pairs.
    std::vector<float> from(600, 0.0f), to(600, 1.0f);
    // The value 77 is no valid answer here, so an entry that still holds it was never written.
    std::vector<u32> out(200, 77);
    without.has_line_of_sight_many(from.data(), to.data(), 3, out.data());
    EXPECT_EQ(out[0], 77u) << "no tome: nothing written";
    std::vector<Vector3> targets(70, Vector3{10, 0, 0});
    without.occlusion_query({0, 0, 0}, targets.data(), 3, out.data());
    EXPECT_EQ(std::vector<u32>(out.begin(), out.begin() + 4), (std::vector<u32>{9, 9, 9, 77}));
    line_of_sight_targets::results[0] = line_of_sight_targets::results[1] = 0;
    without.has_line_of_sight_to_targets({0, 0, 0}, 2);
    EXPECT_EQ(line_of_sight_targets::results[0] + line_of_sight_targets::results[1], 2u);

    culler();
    kit.segment = [](const FakeOcclRuntime::SegmentCall &s) { return s.end[1] == 2.0f ? 0u : 1u; };
    std::fill(out.begin(), out.end(), 77);
    to[3 * 5 + 1] = 2.0f; // pair 5 is blocked
    // The 200 pairs are cut to the first 128, sent as a single batch; entries from 128 on keep
    // their old value.
    made->has_line_of_sight_many(from.data(), to.data(), 200, out.data());
    EXPECT_TRUE(log.contains("has_line_of_sight_many called with too many.. 200")) << log.text;
    ASSERT_EQ(kit.segment_batches.size(), 1u);
    EXPECT_EQ(kit.segment_batches[0].size(), 128u);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[5], 0u);
    EXPECT_EQ(out[127], 1u);
    EXPECT_EQ(out[128], 77u);
    made->has_line_of_sight_many(from.data(), to.data(), 0, out.data());
    EXPECT_EQ(kit.segment_batches.size(), 1u) << "no pairs, no query";

    // Nine segments a target between three points across the line at each end, raised by 0.5:
    // the three parallel ones are clear here.
    kit.segment = [](const FakeOcclRuntime::SegmentCall &s) { return s.start[1] == s.end[1] ? 1u : 0u; };
    std::fill(out.begin(), out.end(), 77);
    made->occlusion_query({0, 0, 0}, targets.data(), 70, out.data());
    ASSERT_EQ(kit.segment_batches.size(), 2u);
    // All targets share one batch: 70 are cut to 64, at nine segments each, 576 in total.
    ASSERT_EQ(kit.segment_batches[1].size(), 64u * 9);
    const FakeOcclRuntime::SegmentCall &first = kit.segment_batches[1][0];
    EXPECT_EQ(first.start[1], 0.5f); // from - h, h = 0.5 (x direction cross z)
    EXPECT_EQ(first.start[2], 0.5f);
    EXPECT_EQ(first.end[0], 10.0f);
    // Three start heights against three end heights give nine segments, and the fake clears just
    // the three whose heights match.
    EXPECT_EQ(out[0], 3u);
    EXPECT_EQ(out[63], 3u);
    EXPECT_EQ(out[64], 77u) << "past 64 targets nothing is written";

    // The first target is level with the viewer and the second is 3 higher, so the fake, which
    // still compares heights, clears just the first.
    line_of_sight_targets::points[0] = {0, 0, 5};
    line_of_sight_targets::points[1] = {0, 3, 5};
    made->has_line_of_sight_to_targets({0, 0, 0}, 2);
    EXPECT_EQ(line_of_sight_targets::results[0], 1u);
    EXPECT_EQ(line_of_sight_targets::results[1], 0u);
}

// A shading environment of named scalars and vectors.
struct Environment : ShadingVariables {
    // A false return means that the environment does not define the name, which differs from a
    // switch defined as 0.
    bool scalar(const char *name, float &out) const override {
        if (std::string(name) != "sun_shadows_enabled" || !has_enabled) return false;
        out = enabled;
        return true;
    }
    bool vector3(const char *name, Vector3 &out) const override {
        if (std::string(name) != "sun_direction" || !has_direction) return false;
        out = direction;
        return true;
    }
    bool has_enabled = false, has_direction = true;
    float enabled = 1.0f;
    // Deliberately not of unit length, so the test can see the culler normalise it.
    Vector3 direction = {0, 0, -2};
};

TEST_F(UmbraCullerTest, ACullStartsTheSunShadowQueryWhenTheViewHasSunShadows) {
    render_globals::init(allocator());
    render_settings::Entry e = {};
    e.name = IdString32("sun_shadows").id();
    render_globals::settings().entries.push_back(e);
    render_globals::settings().entries[0].value.set_bool(true);
    culler();
    const u32 o = object(3);
    // In order: a missing switch counts as on; a switch of 0 stops the query; a switch of 1 allows
    // it; no sun direction stops it; and so does turning shadow culling off.
    struct Case {
        bool has_enabled;
        float enabled;
        bool has_direction, shadow_culling, started;
    } cases[] = {
        {false, 0, true, true, true},   {true, 0, true, true, false},   {true, 1, true, true, true},
        {false, 0, false, true, false}, {false, 0, true, false, false},
    };
    for (const Case &c : cases) {
        Environment env;
        env.has_enabled = c.has_enabled;
        env.enabled = c.enabled;
        env.has_direction = c.has_direction;
        made->shadow_culling = c.shadow_culling;
        // The kit's counts add up over the whole test, so each case compares with the count before
        // its own cull.
        const size_t before = kit.count("setup_shadows");
        // Culling rewrites the lists, so they are built afresh for each case.
        lists_of({{o}, {}, {}, {}});
        made->cull(camera_matrix, {0, 0, 0}, lists, &env, &store);
        // The query is set up on a job, so the count is final only after this wait. When nothing
        // was started, the wait simply returns.
        made->wait_for_shadow_query();
        EXPECT_EQ(kit.count("setup_shadows") - before, c.started ? 1u : 0u)
            << c.has_enabled << c.enabled << c.has_direction << c.shadow_culling;
    }
    EXPECT_EQ(kit.shadow_direction, (std::vector<float>{0, 0, -1})) << "normalised";
    render_globals::shutdown();
}

TEST_F(UmbraCullerTest, TheShadowQueryRunsInTheBackground) {
    culler();
    const u32 terrain = object(0, 1, TERRAIN), always = object(0, 1 | CULLABLE_ALWAYS_VISIBLE),
              found = object(3);
    object(4); // in the tome, not found
    const u32 casting = object(0), hidden = object(11);
    // Slot 1 alone finds id 3; the results of all sixteen slots must be combined.
    kit.shadow_ids[1] = {3};
    // The casting object has handle 4 and stands at x = 4, so its box begins below 4 and passes.
    // The hidden one stands at x = 5 and fails.
    kit.shadow_box = [&](const float *min, const float *) { return min[0] < float(casting) ? 1 : 0; };
    // Neither 0 nor 1, so the check below also proves that the callback ran.
    u32 done_while_running = 7;
    kit.on_setup_shadows = [&] { done_while_running = made->shadow_done; };
    made->start_shadow_query({0, 0, -1}, store);
    made->wait_for_shadow_query();
    EXPECT_EQ(done_while_running, 0u);
    EXPECT_EQ(made->shadow_done, 1u);
    EXPECT_EQ(kit.shadow_direction, (std::vector<float>{0, 0, -1}));
    // The array is larger than its contents: six objects plus 200 spare entries. Just the first
    // shadow_caster_count entries are results.
    EXPECT_EQ(made->shadow_casters.size(), store.count + 200);
    EXPECT_EQ(made->shadow_caster_count, 4u);
    // The casters come out in store order, whichever way each was accepted: by class, by flag, by
    // the tome query or by its box.
    EXPECT_EQ(std::vector<u32>(made->shadow_casters.begin(), made->shadow_casters.begin() + 4),
              (std::vector<u32>{terrain, always, found, casting}));
    EXPECT_EQ(kit.count("query_shadow_casters"), 16u);
    (void)hidden;
}

} // namespace
} // namespace tarrowen::test
