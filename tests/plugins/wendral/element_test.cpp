/*
 * Checks the glue's element calls against the kit objects they produce. The fixture sets up the
 * game and creates one world, raised so that engine height 5 is navigation height 0. The tests
 * pass engine coordinates and plain tag records to the create and set calls, then read the kit
 * object's own fields to see what was stored. Elements are destroyed through the same call
 * families before the fixture destroys the world and shuts the game down.
 */
#include "wendral_test_support.h"

#include "wendral_plugin/nav_element_api.h"
#include "wendral_plugin/nav_world.h"
#include "wendral_plugin/navworld_api.h"
#include "wendral_plugin/plugin_hooks.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/tagvolume.h"

#include <set>
#include <utility>

namespace tarrowen::test {
namespace {

using namespace wendral_plugin;

// The glue linked into this program, development build, with the game set up and one world.
class NavElementTest : public WithGlobalAllocators {
protected:
    void SetUp() override {
        // The game must be set up before a world can be made, since setup binds the engine tables
        // through the fake host.
        wendral_plugin::setup_game(FakeHost::query);
        world = navworld_api::create(RAISED);
    }
    void TearDown() override {
        // The world goes first, while the game that it was created under is still up.
        navworld_api::destroy(world);
        wendral_plugin::shutdown_game();
    }

    FakeHost host;
    LogCapture log;
    NavWorld *world = nullptr;
};

// The colours are chosen to show what conversion does to them: 200.9 must come back as 200, and
// the alpha of 10 must come back as 255. The ids go in as unsigned words, so -1 would be stored as
// 0xFFFFFFFF.
NavTagData record(uint32_t exclusive, int32_t layer, int32_t smart_object, int32_t user_data) {
    NavTagData r;
    r.m_exclusive = exclusive;
    r.m_alpha = 10, r.m_red = 200.9f, r.m_green = 30, r.m_blue = 4;
    r.m_words[0] = uint32_t(layer), r.m_words[1] = uint32_t(smart_object), r.m_words[2] = uint32_t(user_data);
    return r;
}

TEST_F(NavElementTest, NavTagRecordsConvertBothWays) {
    // Layer 3, smart object 7 and user data 9 land in kit words 0, 1 and 3. Word 2 has no
    // counterpart in the record and is filled with 0xFFFFFFFF. An exclusive record and a null one
    // both give a tag without words, which reads back as exclusive with ids of -1.
    const struct {
        const char *name;
        NavTagData in;
        bool null;
        std::vector<uint32_t> words;
        uint32_t exclusive;
        int32_t back[3];
        float red;
    } rows[] = {
        {"ids", record(0, 3, 7, 9), false, {3, 7, 0xFFFFFFFFu, 9}, 0, {3, 7, 9}, 200},
        {"exclusive", record(1, 3, 7, 9), false, {}, 1, {-1, -1, -1}, 255},
        {"none", NavTagData(), true, {}, 1, {-1, -1, -1}, 255},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Ostra::DynamicNavTag tag;
        tag.m_words.PushBack(42); // a word already there
        // The 42 pushed before this call is missing from the expected words, so conversion has to
        // replace the old contents and not append to them.
        to_kit_navtag(row.null ? nullptr : &row.in, tag);
        EXPECT_EQ(std::vector<uint32_t>(tag.m_words.begin(), tag.m_words.end()), row.words);
        const NavTagData back = from_kit_navtag(tag);
        EXPECT_EQ(back.m_exclusive, row.exclusive);
        EXPECT_EQ(back.m_alpha, 255.0f);
        EXPECT_EQ(back.m_red, row.red);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(int32_t(back.m_words[i]), row.back[i]);
    }
    // A word 2 the tag had stays.
    Ostra::DynamicNavTag tag;
    for (uint32_t w : {1u, 2u, 5u})
        tag.m_words.PushBack(w);
    const NavTagData ids = record(0, 3, 7, 9);
    // The tag holds {1, 2, 5} on entry. Only words 0, 1 and 3 come from the record, so the 5 at
    // index 2 survives, where the one-word tag above got the filler.
    to_kit_navtag(&ids, tag);
    EXPECT_EQ(tag.m_words[2], 5u);
}

// Collects the directed edges as (from, to) vertex pairs by building a graph over the first blob
// in the nav data's collection. A set drops the order in which neighbours are listed. When no
// graph can be created the result is empty, and the graph made here is released before returning.
std::set<std::pair<int, int>> edges(Ostra::NavData &graph) {
    std::set<std::pair<int, int>> out;
    const auto *blob =
        static_cast<const Ostra::NavGraphBlob *>(graph.GetNavGraphCollection()->GetHandler(0)->GetBlob());
    Ostra::NavGraph *g = Ostra::NavGraph::Create(blob, nullptr);
    for (uint32_t v = 0; g && v < g->GetVertexCount(); ++v)
        for (uint32_t k = 0; k < g->GetNeighborCount(v); ++k)
            out.insert({int(v), int(g->GetNeighborVertexIdx(v, k))});
    if (g) g->Release();
    return out;
}

TEST_F(NavElementTest, GraphsJoinTheirPointsInOrder) {
    const float points[9] = {0, 0, 5, 1, 0, 5, 2, 1, 5};
    const NavTagData tag = record(0, 1, 2, 3);
    Ostra::NavData *one_way = navgraph_api::create(world, false, points, 3, &tag);
    Ostra::NavData *two_way = navgraph_api::create(world, true, points, 3, nullptr);
    ASSERT_NE(one_way, nullptr);
    ASSERT_NE(two_way, nullptr);
    // Three points give two consecutive links. One-way keeps 0 to 1 and 1 to 2, and two-way adds
    // the reverse of both, which makes four.
    EXPECT_EQ(edges(*one_way), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(edges(*two_way), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {1, 0}, {2, 1}}));
    EXPECT_FALSE(navgraph_api::is_in_database(one_way));
    EXPECT_TRUE(navgraph_api::add_to_database(one_way));
    EXPECT_TRUE(navgraph_api::is_in_database(one_way));
    // The graph is still in the database at this point; no removal comes before the destroy.
    navgraph_api::destroy(one_way);
    navgraph_api::destroy(two_way);
}

TEST_F(NavElementTest, ANewIntervalCrossesNothing) {
    NavSmartObjectInterval *interval = navsmartobjectinterval_api::create(world);
    // Left uninitialised on purpose of the checks below: the position calls have to write it even
    // when they return false, since at[2] is read after such a call.
    float at[3];
    EXPECT_EQ(navsmartobjectinterval_api::smartobject_id(interval), -1);
    EXPECT_FALSE(navsmartobjectinterval_api::entrance_position(interval, at));
    EXPECT_EQ(at[2], 5.0f); // navigation 0 is engine 5
    EXPECT_FALSE(navsmartobjectinterval_api::exit_position(interval, at));
    // No smart object (id -1) can always be crossed: the cost table never holds it.
    EXPECT_TRUE(navsmartobjectinterval_api::can_traverse_smartobject(interval));
    navworld_api::forbid_smartobject(world, -1);
    EXPECT_TRUE(navsmartobjectinterval_api::can_traverse_smartobject(interval));
    navsmartobjectinterval_api::destroy(interval);
}

// Engine positions enter navigation space: the world is 5 up.
TEST_F(NavElementTest, VolumesAndObstaclesTakeNavigationCoordinates) {
    // The corners lie at engine z 5, and the heights 5 and 8 that follow become 0 and 3 in the
    // volume's box.
    const float square[12] = {0, 0, 5, 2, 0, 5, 2, 2, 5, 0, 2, 5};
    const NavTagData tag = record(0, 3, 7, 9);
    Ostra::TagVolume *volume = navtagvolume_api::create(world, square, 4, 5, 8, &tag);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->m_box.m_min.z, 0.0f);
    EXPECT_EQ(volume->m_box.m_max.z, 3.0f);
    NavTagData back;
    navtagvolume_api::navtag(&back, volume);
    EXPECT_EQ(back.m_words[1], 7u);
    navtagvolume_api::add_to_world(volume);
    EXPECT_EQ(volume->GetWorldStatus(), Ostra::TagVolumeWorldStatus_AddedToWorld);
    navtagvolume_api::destroy(volume);

    const float at[3] = {1, 2, 6};
    Ostra::CylinderObstacle *cylinder =
        navobstacle_api::create_cylinder_obstacle(world, at, 2.0f, 0.5f, nullptr);
    EXPECT_EQ(cylinder->GetPosition().z, 1.0f);
    EXPECT_EQ(cylinder->GetSpatializedCylinder().m_radius, 0.5f);
    const float up[3] = {0, 0, 7};
    // The same vector goes in as position and as velocity. Its z of 7 becomes 2 for the position
    // and stays 7 for the velocity.
    navobstacle_api::set_cylinder_position(cylinder, up);
    navobstacle_api::set_cylinder_velocity(cylinder, up); // a direction: no translation
    EXPECT_EQ(cylinder->GetPosition().z, 2.0f);
    EXPECT_EQ(cylinder->GetVelocity().z, 7.0f);
    navobstacle_api::add_cylinder_to_world(cylinder);
    EXPECT_TRUE(cylinder->IsInWorld());
    navobstacle_api::destroy_cylinder_obstacle(cylinder);

    const float a[3] = {0, 0, 5}, b[3] = {0, 0, 6}, c[3] = {1, 1, 6};
    Ostra::BoxObstacle *box = navobstacle_api::create_box_obstacle(world, a, b, c, nullptr);
    EXPECT_EQ(box->GetLocalCenter().z, 1.0f);
    // Four values per axis, with the translation last. The first axis is (0, 1, 0), a quarter turn
    // about z, and the translation (3, 4, 5) must arrive with z 0 and x unchanged.
    const float placed[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    navobstacle_api::set_box_transform(box, placed);
    EXPECT_EQ(box->GetTransform().m_axes[0].y, 1.0f);
    EXPECT_EQ(box->GetTransform().m_translation.z, 0.0f);
    EXPECT_EQ(box->GetTransform().m_translation.x, 3.0f);
    navobstacle_api::set_box_rotation_mode_around_yaw_only(box, true);
    EXPECT_EQ(box->GetRotationMode(), 0u);
    navobstacle_api::destroy_box_obstacle(box);
}

} // namespace
} // namespace tarrowen::test
