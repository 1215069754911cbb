/*
 * Tests bots on a navigation mesh in the dev and release builds of the plug-in, through its Lua
 * modules and its C function tables. The fixture makes a world in script, keeps it as the Lua
 * global `w` and reads the same pointer back for C++, so a test can act on one side and check on
 * the other. Typically a bot is created, given a goal, and the world updated until its path is
 * there; a bot moves when its new position is handed back to it. Later tests cover avoidance and
 * trajectory settings, layer and tag costs, smart object intervals, and cost maps with their
 * reference counts.
 */
#include "wendral_test_support.h"

#include "wendral_plugin/nav_element_api.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/nav_tag_data.h"
#include "wendral_plugin/nav_world.h"
#include "wendral_plugin/navbot_api.h"
#include "wendral_plugin/navcostmap_api.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/plugin/navcostmapnavigationprofile.h"
#include "wendralruntime/world/botconfig.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavBotApi;
using wendral_plugin::NavCostMap;
using wendral_plugin::NavCostMapApi;
using wendral_plugin::NavCostMapVolume;
using wendral_plugin::NavWorld;

// Both builds, the world `w` over "levels/grid" (grid_navdata_image).
class WendralBotScriptTest : public WendralScriptTest {
protected:
    // Both mesh images are built once for the suite and shared by its tests, which only read them.
    // The base class sets up first and is torn down last.
    static void SetUpTestSuite() {
        WendralPluginTest::SetUpTestSuite();
        image = new std::vector<uint8_t>(grid_navdata_image());
        tagged = new std::vector<uint8_t>(grid_navdata_image(true));
    }
    static void TearDownTestSuite() {
        delete image;
        image = nullptr;
        delete tagged;
        tagged = nullptr;
        WendralPluginTest::TearDownTestSuite();
    }

    void SetUp() override {
        // Both images are served under their resource names; a test picks one by the name it
        // passes to add_navdata.
        start({{"levels/grid", image}, {"levels/tagged", tagged}});
        bots = static_cast<NavBotApi *>(c_api(wendral_plugin::NAV_BOT_API));
        maps = static_cast<NavCostMapApi *>(c_api(wendral_plugin::NAV_COSTMAP_API));
        // W, B, V and w stay global because later chunks in the same Lua state use them. The
        // comparison with nil turns the result into "true", so an error text or a missing resource
        // stops the test here.
        ASSERT_EQ(run("W = tarrowen.WendralWorld B = tarrowen.WendralBot V = tarrowen.Vector3 "
                      "w = W.create() return W.add_navdata(w, 'levels/grid') ~= nil"),
                  "true");
        // The userdata's address is used as the NavWorld itself, so C++ and script work on one
        // world. The pop leaves the Lua stack as it was.
        lua_getglobal(env->L, "w");
        world = static_cast<NavWorld *>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
        // Drops what the set-up logged, so that tests which count log lines see only their own.
        log.writes.clear();
    }
    void TearDown() override {
        // `world` is still null when SetUp stopped early, and then there is no `w` to destroy.
        // This runs before the base TearDown because it still needs the script environment.
        if (world) run("W.destroy(w)");
        WendralScriptTest::TearDown();
    }

    // Makes a bot through the C table, without the script layer: speed 5, radius and height 0, and
    // z 0. The caller destroys it.
    Ostra::Bot *make_bot(float x, float y, uint64_t user_value = 0) {
        const float position[3] = {x, y, 0};
        return bots->create(world, 0, 0, 5, position, 0, user_value);
    }

    static std::vector<uint8_t> *image;
    static std::vector<uint8_t> *tagged;
    NavBotApi *bots = nullptr;
    NavCostMapApi *maps = nullptr;
    // The script's `w`, not a second world: it is destroyed by the chunk in TearDown, so tests
    // must not destroy it themselves.
    NavWorld *world = nullptr;
};

std::vector<uint8_t> *WendralBotScriptTest::image;
std::vector<uint8_t> *WendralBotScriptTest::tagged;

// A bot on the left edge of the grid, its goal on the right edge, both at mid height.
const char *const REACH_GOAL = R"(
    local dt = 1 / 30
    b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil)
    B.compute_new_path(b, V(38.4, 20.48, 0))
    for frame = 1, 600 do
        W.update(w, dt)
        local p = B.compute_move_on_navmesh(b, dt)
        B.update_position(b, p, dt)
        local dx, dy = V.x(p) - 38.4, V.y(p) - 20.48
        if dx * dx + dy * dy < 0.09 then return frame end
    end
    return -1
)";

TEST_P(WendralBotScriptTest, ABotMadeInScriptReachesItsGoalOverWorldUpdates) {
    const std::string result = run(REACH_GOAL);
    // atoi gives 0 for text that is no number, so a Lua error fails the assertion and is printed.
    // A bot that has not come within 0.3 m of the goal (0.09 squared) after 600 frames gives -1,
    // which passes here but fails the lower bound below.
    const int frames = std::atoi(result.c_str());
    ASSERT_NE(frames, 0) << result;
    // 35.84 m at 5 m/s is 215 frames; arrival slows the last metres.
    EXPECT_GT(frames, 200);
    EXPECT_LT(frames, 400);
    EXPECT_EQ(run("return B.is_following_path(b)"), "true");
    EXPECT_EQ(run("return B.is_computing_new_path(b)"), "false");
    // A straight route has just its two ends as nodes. Script indices start at 0, so node 1 is the
    // goal and node 2 is past the end, which returns no value at all rather than nil.
    EXPECT_EQ(run("return B.get_path_nodes_count(b)"), "2");
    EXPECT_EQ(run("return string.format('%.2f %.2f', V.x(B.get_path_node_pos(b, 1)), "
                  "V.y(B.get_path_node_pos(b, 1)))"),
              "38.40 20.48");
    EXPECT_EQ(run("return select('#', B.get_path_node_pos(b, 2))"), "0");
    EXPECT_EQ(run("B.destroy(b) return 1"), "1");
}

// A channel-mode bot follows a spline; a script reads a point 1 m ahead on it (the bot's spline is
// left as it is) and the direction there, flat. Without a spline there is no value.
TEST_P(WendralBotScriptTest, AChannelBotReadsPositionsAheadOnItsSpline) {
    EXPECT_EQ(run(R"(
        b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil)
        B.set_use_channel(b, true)
        return select('#', B.move_on_spline(b, 1)))"),
              "0");
    // The straight distance to a point 1 m along the spline can be a little under 1 but not over,
    // hence the range with 0.01 for rounding. The second call must give the same point: reading
    // ahead must not advance anything. The goal lies due right, so the direction's x is near 1,
    // its length 1 and its z 0.
    EXPECT_EQ(run(R"(
        local dt = 1 / 30
        B.compute_new_path(b, V(38.4, 20.48, 0))
        local x, y
        for frame = 1, 30 do
            W.update(w, dt)
            local at = B.compute_move_on_navmesh(b, dt)
            B.update_position(b, at, dt)
            x, y = V.x(at), V.y(at)
        end
        W.update(w, dt) -- the spline follows the bot's last move
        local p, d = B.move_on_spline(b, 1)
        local q = B.move_on_spline(b, 1)
        local ahead = math.sqrt((V.x(p) - x) ^ 2 + (V.y(p) - y) ^ 2)
        return string.format('%s %s %s %.1f %g', ahead > 0.5 and ahead <= 1.01, V.x(q) == V.x(p),
                             V.x(d) > 0.9, V.length(d), V.z(d)))"),
              "true true true 1.0 0");
    EXPECT_EQ(run("B.destroy(b) return 1"), "1");
}

// A game that moves its bots by the output velocity must see a cleared bot stand, facing on.
TEST_P(WendralBotScriptTest, AClearedWalkingBotStandsAndKeepsItsFront) {
    // The goal is 35.84 m right and 10 m up, so the heading has a y of about 0.27 (10 / 37.2).
    // That makes the front differ from one along the x axis, without which a reset front could
    // pass unnoticed.
    ASSERT_EQ(run(R"(
        local dt = 1 / 30
        b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil)
        B.compute_new_path(b, V(38.4, 30.48, 0))
        for frame = 1, 30 do
            W.update(w, dt)
            B.update_position(b, B.compute_move_on_navmesh(b, dt), dt)
        end
        return V.length(B.output_velocity(b)) > 1)"),
              "true");
    lua_getglobal(env->L, "b");
    auto *bot = static_cast<Ostra::Bot *>(lua_touserdata(env->L, -1));
    lua_pop(env->L, 1);
    // Taken by value before the clear, since the checks below compare the bot's later front with
    // it.
    const Ostra::Vec2f front = bot->m_frontDirection;
    ASSERT_GT(std::fabs(front.y), 0.01f); // heading up the grid, not the default front
    const char *const still =
        "local v = B.output_velocity(b) return string.format('%g %g %g', V.x(v), V.y(v), V.z(v))";
    // Clearing and reading happen in one chunk with no world update between, so the zero must come
    // from the clear itself and not from the next update.
    EXPECT_EQ(run("B.clear_followed_path(b) " + std::string(still)), "0 0 0");
    EXPECT_EQ(bot->GetOutputFrontDirection().x, front.x);
    EXPECT_EQ(bot->GetOutputFrontDirection().y, front.y);
    EXPECT_EQ(bot->m_avoidanceResult, 8u);
    EXPECT_EQ(run("return B.is_following_path(b)"), "false");
    // The next updates leave it standing.
    EXPECT_EQ(run("for i = 1, 3 do W.update(w, 1 / 30) end " + std::string(still)), "0 0 0");
    run("B.destroy(b)");
}

// Pins the configuration of a bot made with no settings beyond speed and position, then how the
// bot is tied to its world: profile, traverse data and registration in the database.
TEST_P(WendralBotScriptTest, NewBotsTakeThePluginDefaults) {
    Ostra::Bot *bot = make_bot(2.56f, 20.48f);
    ASSERT_NE(bot, nullptr);
    const Ostra::BotConfig &c = *bot->GetConfig();
    EXPECT_EQ(c.m_maxDesiredLinearSpeed, 5.0f);
    EXPECT_EQ(c.m_trajectoryMode, 0u);
    EXPECT_FALSE(c.m_enableAvoidance);
    const float channel[6] = {4.0f, 30.0f, 30.0f, 0.5f, 10.0f, 0.01f};
    // The first five values are the ones set_channel_computer_configuration can replace; the
    // sixth, 0.01, stays, as the setter test shows.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.m_channelComputerConfig.m_values[i], channel[i]) << i;
    EXPECT_EQ(c.m_colliderCollectorConfig.m_collectionRadius, 15.0f);
    EXPECT_EQ(c.m_colliderCollectorConfig.m_collectionHalfHeight, 5.0f);
    EXPECT_EQ(c.m_colliderCollectorConfig.m_collectionFramePeriod, 30u);
    EXPECT_EQ(c.m_avoidanceConfig.m_samplingAngle, 90.0f);         // H
    EXPECT_EQ(c.m_avoidanceConfig.m_minimalTimeToCollision, 3.0f); // G
    EXPECT_EQ(c.m_avoidanceConfig.m_sampleCount, 20u);             // I
    EXPECT_EQ(c.m_pathFinderConfig, (Ostra::BotPathFinderConfig{1.5f, 1.5f, 200.0f, 1}));
    // Radius and height 0 take the database's.
    EXPECT_GT(c.m_radius, 0.0f);
    EXPECT_GT(c.m_height, 0.0f);
    // The bot is the world's and runs on its cost-map profile with data of its own.
    auto &nav = *static_cast<wendral_plugin::NavBot *>(bot);
    EXPECT_EQ(bot->GetNavigationProfileId(), Ostra::u32(world->profile_id));
    // The cast yields null for a profile of another class, so this checks the type of the profile
    // registered under the world's id, not just that there is one.
    EXPECT_NE(dynamic_cast<wendral_plugin::NavCostMapBotNavigationProfile *>(
                  world->world->GetNavigationProfile(Ostra::u32(world->profile_id))),
              nullptr);
    // The table's function, the bot's own member and the pointer the runtime hands to traverse
    // logic must be one object. It differs from the world's data, so per-bot costs do not leak to
    // other bots, while the smart object cost table inside is the world's and shared.
    EXPECT_EQ(bots->traverse_logic_data(bot), nav.traverse_data.Get());
    EXPECT_EQ(bot->m_traverseLogicUserData, nav.traverse_data.Get());
    EXPECT_NE(nav.traverse_data.Get(), world->traverse_data.Get());
    EXPECT_EQ(nav.traverse_data->m_gameKitData->GetSmartObjectCostTable().Get(), world->cost_table.Get());
    // Creation enters the bot in database 0 at once and destroy takes it out at once; no world
    // update is needed for either.
    EXPECT_EQ(world->world->GetDatabase(0)->m_bots.GetSize(), 1u);
    bots->destroy(bot);
    EXPECT_EQ(world->world->GetDatabase(0)->m_bots.GetSize(), 0u);
}

TEST_P(WendralBotScriptTest, PositionUpdatesDeriveTheVelocity) {
    Ostra::Bot *bot = make_bot(2.0f, 20.0f);
    const float moved[3] = {3.0f, 20.0f, 0.0f};
    float v[3];
    // From x 2 to x 3 in 0.5 s is 1 / 0.5 = 2 m/s.
    bots->update_position(bot, moved, 0.5f);
    bots->velocity(bot, v);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 0.0f);
    const float again[3] = {5.0f, 20.0f, 0.0f};
    // The position still moves to 5. Dividing the 2 m by a step of 0 would give an infinite
    // velocity, so the last one, 2 m/s, is kept.
    bots->update_position(bot, again, 0.0f); // no step: the velocity stays
    bots->velocity(bot, v);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(bot->m_position.x, 5.0f);
    bots->destroy(bot);
}

// Each setter changes the fields it names, nothing else.
TEST_P(WendralBotScriptTest, SettersWriteTheirFields) {
    Ostra::Bot *bot = make_bot(2.0f, 20.0f);
    // A reference to the live configuration, so each check below sees what the setter just wrote.
    const Ostra::BotConfig &c = *bot->GetConfig();
    // The arguments are not in the record's order: 7 and 11 go in, and the record holds 11 and
    // then 7.
    bots->set_avoidance_collider_collector_configuration(bot, 7.0f, 11.0f, 4);
    EXPECT_EQ(c.m_colliderCollectorConfig, (Ostra::ColliderCollectorConfig{11.0f, 7.0f, 4}));
    bots->set_avoidance_computer_configuration(bot, 45.0f, 2.0f, 8);
    EXPECT_EQ(c.m_avoidanceConfig.m_samplingAngle, 45.0f);
    EXPECT_EQ(c.m_avoidanceConfig.m_minimalTimeToCollision, 2.0f);
    EXPECT_EQ(c.m_avoidanceConfig.m_sampleCount, 8u);
    bots->set_avoidance_computer_configuration(bot, 0.0f, 2.0f, 8); // a sampling angle of 0 is refused
    EXPECT_EQ(c.m_avoidanceConfig.m_samplingAngle, 45.0f);
    bots->set_avoidance_behavior(bot, true, false, false, 0.3f, 0.6f, 1.5f);
    EXPECT_TRUE(c.m_avoidanceConfig.m_enableSlowing);              // A
    EXPECT_FALSE(c.m_avoidanceConfig.m_enableForcePassage);        // D
    EXPECT_FALSE(c.m_avoidanceConfig.m_enableStop);                // B
    EXPECT_EQ(c.m_avoidanceConfig.m_auxiliaryTime, 0.3f);          // C
    EXPECT_EQ(c.m_avoidanceConfig.m_forcePassageDuration, 0.6f);   // F
    EXPECT_EQ(c.m_avoidanceConfig.m_waitBeforeForcePassage, 1.5f); // E
    // These two setters fill one record between them, compared as a whole afterwards: 2 and 3 from
    // the first, 50 from the second, and the final 1 left from the defaults.
    bots->set_outside_navmesh_distance(bot, 2.0f, 3.0f);
    bots->set_propagation_box(bot, 50.0f);
    EXPECT_EQ(c.m_pathFinderConfig, (Ostra::BotPathFinderConfig{2.0f, 3.0f, 50.0f, 1}));
    // Five arguments for six values: the last keeps its default of 0.01.
    bots->set_channel_computer_configuration(bot, 1, 2, 3, 4, 5);
    const Ostra::ChannelComputerConfig channel{{1, 2, 3, 4, 5, 0.01f}};
    EXPECT_EQ(c.m_channelComputerConfig, channel);

    // Read in place: copies would allocate on this program's kit heap, which does not run.
    const Ostra::i32 start_tangent_mode = c.m_trajectoryConfig.m_startTangentMode;
    const float min_speed = c.m_trajectoryConfig.m_minSpeedForStartTangent;
    const float target_distance = c.m_trajectoryConfig.m_targetDistance;
    // The arguments do not follow the order of the fields, so each has a value of its own and a
    // mix-up would show. Of the two radii only 1.5 is passed; the first entry, 3.0, is twice that.
    bots->set_spline_trajectory_configuration(bot, true, 0.4f, 60.0f, 1.5f, 0.2f, 0.9f);
    const Ostra::TrajectoryConfig &spline = c.m_trajectoryConfig;
    ASSERT_EQ(spline.m_radiusProfiles.m_profiles.GetSize(), 1u);
    const auto &radii = spline.m_radiusProfiles.m_profiles[0].m_values;
    ASSERT_EQ(radii.GetSize(), 2u);
    EXPECT_EQ(radii[0], 3.0f);
    EXPECT_EQ(radii[1], 1.5f);
    EXPECT_EQ(spline.m_splineDistance, 60.0f);     // b, the first scalar
    EXPECT_EQ(spline.m_recomputationRatio, 0.2f);  // c, the fourth
    EXPECT_EQ(spline.m_maxDistanceToSpline, 0.4f); // a, the sixth
    EXPECT_EQ(spline.m_useFixedFollowDistance, 1); // the flag, the seventh
    EXPECT_EQ(spline.m_fixedFollowDistance, 0.9f); // d, the eighth
    // These three have no argument in the setter and must still hold what was read before the
    // call.
    EXPECT_EQ(spline.m_startTangentMode, start_tangent_mode);
    EXPECT_EQ(spline.m_minSpeedForStartTangent, min_speed);
    EXPECT_EQ(spline.m_targetDistance, target_distance);

    // The channel switch hands the spline record back unchanged; an unchanged value changes nothing.
    bot->ClearValidityRecomputationRequest();
    bots->set_use_channel(bot, true);
    EXPECT_EQ(c.m_trajectoryMode, 1u);
    // The same address shows that the record is still in place, which also keeps the `spline`
    // reference usable for the next check.
    EXPECT_EQ(&c.m_trajectoryConfig, &spline);
    EXPECT_EQ(spline.m_splineDistance, 60.0f);
    // 5 is the speed the bot was made with, so nothing changes and no recomputation may be
    // requested. The 3 further down is a real change and must be stored.
    bots->set_max_desired_linear_speed(bot, 5.0f);
    EXPECT_FALSE(bot->IsValidityRecomputationRequested());
    bots->set_max_desired_linear_speed(bot, 3.0f);
    EXPECT_EQ(c.m_maxDesiredLinearSpeed, 3.0f);
    bots->destroy(bot);
}

// What the script layer adds to the family, in both builds.
TEST_P(WendralBotScriptTest, ScriptArgumentsAndResults) {
    // The rows run in order and depend on each other. Each of the first three puts a new bot in
    // the global `b`, and the rest use the third one, which has no path, so path queries return no
    // value, 0 or false.
    const struct {
        const char *code;
        const char *expected;
    } rows[] = {
        // A seventh argument other than nil and false asks for crowd dispersion.
        {"b = B.create(w, 0, 0, 5, V(2, 20, 0), nil) return 1", "1"},
        {"b = B.create(w, 0, 0, 5, V(2, 20, 0), nil, false) return 1", "1"},
        {"b = B.create(w, 0, 0, 5, V(2, 20, 0), nil, 0) return 1", "1"},
        {"return B.destroy(nil)", "error: Passed bot is null"},
        {"return B.velocity(nil)", "error: Passed bot is null"},
        {"return select('#', B.navtag_layer_cost_table(b))", "0"},
        {"return select('#', B.get_remaining_distance_from_progress_to_end_of_path(b))", "0"},
        {"return select('#', B.get_remaining_distance_from_progress_to_end_of_path(nil))", "0"},
        {"return select('#', B.move_on_spline(b, 1))", "0"},
        {"return select('#', B.get_path_node_pos(b, 0))", "0"},
        {"return B.get_path_nodes_count(b)", "0"},
        {"return B.is_path_recomputation_needed(b)", "false"},
        {"return B.update_logic_for_crowd_dispersion(b)", "0"},
        {"return B.set_navtag_layer_cost_table(b, nil)", "error: Passed nav tag cost table is null"},
        {"return B.enter_manual_control(b, nil)", "error: Passed smart object interval is null"},
        {"return B.traverse_logic_data(b) ~= nil", "true"},
    };
    // One entry for each of the three creations. The 0 in the third row asks for dispersion
    // because in Lua 0 counts as true, unlike in C.
    bool crowd_expected[3] = {false, false, true};
    int made = 0;
    // Done before any row runs, as the third bot is expected to have a dispersion object as soon
    // as it is made.
    ASSERT_EQ(run("W.enable_crowd_dispersion(w) return 1"), "1");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(run(row.code), row.expected);
        // Only the first three rows make a bot; after them `b` stays the same and there is nothing
        // new to look at.
        if (made < 3) {
            lua_getglobal(env->L, "b");
            auto *bot = static_cast<wendral_plugin::NavBot *>(lua_touserdata(env->L, -1));
            lua_pop(env->L, 1);
            EXPECT_EQ(bot->traverse_data->m_gameKitData->GetCrowdDispersion() != nullptr,
                      crowd_expected[made]);
            ++made;
        }
    }
    // The layer table comes back once it is set.
    auto *layers = static_cast<wendral_plugin::NavTagLayerCostTableApi *>(
        c_api(wendral_plugin::NAV_TAGLAYER_COSTTABLE_API));
    Ostra::NavTagLayerCostTable *table = layers->create();
    share("t", table);
    // The script compares addresses, so "true" means that the very table set here comes back, not
    // a copy of it.
    EXPECT_EQ(run("B.set_navtag_layer_cost_table(b, t) return B.navtag_layer_cost_table(b) == t"), "true");
    // The caller gives up its own reference right away. The table lives on through the bot's data,
    // so the next line can still read it.
    layers->destroy(table); // the bot's data keeps it
    EXPECT_EQ(run("return B.navtag_layer_cost_table(b) == t"), "true");
}

// The two-argument move takes the bot's output velocity; an explicit nil is the engine's Vector3 error.
TEST_P(WendralBotScriptTest, MovesOnTheMeshTakeTheOutputVelocityByDefault) {
    // A new bot without a path has no output velocity, so half a second of movement leaves it
    // where it was made.
    EXPECT_EQ(
        run("b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil) "
            "local p = B.compute_move_on_navmesh(b, 0.5) return string.format('%.2f %.2f', V.x(p), V.y(p))"),
        "2.56 20.48");
    // 2 m/s for 0.5 s adds 1 m to x: 2.56 becomes 3.56. The bot's own position is unchanged, since
    // the move is only computed and not handed to update_position.
    EXPECT_EQ(run("local p = B.compute_move_on_navmesh(b, 0.5, V(2, 0, 0)) "
                  "return string.format('%.2f %.2f', V.x(p), V.y(p))"),
              "3.56 20.48");
    // Into the grid's edge: stopped inside the mesh.
    EXPECT_EQ(
        run("local p = B.compute_move_on_navmesh(b, 1, V(-10, 0, 0)) return V.x(p) >= 0 and V.x(p) < 0.5"),
        "true");
    const std::string nil_velocity = run("return B.compute_move_on_navmesh(b, 0.5, nil)");
    // rfind with position 0 matches only at the start, so the result must begin with the error
    // prefix.
    EXPECT_EQ(nil_velocity.rfind("error: ", 0), 0u) << nil_velocity;
    EXPECT_NE(nil_velocity.find("Vector3 expected, got nil"), std::string::npos) << nil_velocity;
    // A step or a velocity that is not finite is refused in both builds (the engine's Vector3
    // refuses NaN itself, not infinity).
    const std::string nan_step = run("return B.compute_move_on_navmesh(b, 0/0)");
    EXPECT_NE(nan_step.find("Invalid float was passed, value: -nan"), std::string::npos) << nan_step;
    // 1/0 is infinity in Lua. It gets through the Vector3 constructor, so here it is the move
    // itself that must refuse it and print the whole vector.
    const std::string inf_velocity = run("return B.compute_move_on_navmesh(b, 0.5, V(1/0, 0, 0))");
    EXPECT_NE(inf_velocity.find("Invalid float was passed, value: (inf, 0.000000, 0.000000)"),
              std::string::npos)
        << inf_velocity;
}

// Layer 3 tags the middle of the grid, on the straight route: forbidding the layer sends the
// path round it, allowing it again restores the straight path.
TEST_P(WendralBotScriptTest, LayerTablesSendPathsRoundForbiddenLayers) {
    // The fixture's `w` has the plain grid, so the tagged one needs a world of its own. TearDown
    // destroys `w` only, which is why the test ends by destroying `w2`.
    ASSERT_EQ(run("w2 = W.create() return W.add_navdata(w2, 'levels/tagged') ~= nil"), "true");
    auto *layers = static_cast<wendral_plugin::NavTagLayerCostTableApi *>(
        c_api(wendral_plugin::NAV_TAGLAYER_COSTTABLE_API));
    Ostra::NavTagLayerCostTable *table = layers->create();
    share("t", table);
    // Each run makes a fresh bot, so its path is computed under the table's present state. It
    // waits at most 20 updates, then takes the largest distance of any node from the line y =
    // 20.48. An offset between the two answers is returned as a number, which shows up in the
    // failure message.
    const char *const path_offset = R"(
        local b = B.create(w2, 0, 0, 5, V(2.56, 20.48, 0), nil)
        B.set_navtag_layer_cost_table(b, t)
        B.compute_new_path(b, V(38.4, 20.48, 0))
        for i = 1, 20 do
            W.update(w2, 0.1)
            if not B.is_computing_new_path(b) then break end
        end
        local off = 0
        for i = 0, B.get_path_nodes_count(b) - 1 do
            off = math.max(off, math.abs(V.y(B.get_path_node_pos(b, i)) - 20.48))
        end
        B.destroy(b)
        return off >= 4 and 'round' or off < 0.01 and 'straight' or tostring(off))";
    layers->forbid_layer(table, 3);
    EXPECT_EQ(run(path_offset), "round");
    // The same table is changed back, which shows that forbidding is undone fully and that the
    // route is not straight or bent for another reason.
    layers->allow_layer(table, 3);
    EXPECT_EQ(run(path_offset), "straight");
    layers->destroy(table);
    run("W.destroy(w2)");
}

// The tagged middle is smart object 12: a bot crossing the grid reports where its path enters
// and leaves it.
TEST_P(WendralBotScriptTest, SmartObjectIntervalsReportTheTaggedStretch) {
    ASSERT_EQ(run("w2 = W.create() return W.add_navdata(w2, 'levels/tagged') ~= nil"), "true");
    auto *intervals = static_cast<wendral_plugin::NavSmartObjectIntervalApi *>(
        c_api(wendral_plugin::NAV_SMARTOBJECT_INTERVAL_API));
    lua_getglobal(env->L, "w2");
    auto *w2 = static_cast<NavWorld *>(lua_touserdata(env->L, -1));
    lua_pop(env->L, 1);
    // Made for `w2`, the world whose bot will fill it, and not for the fixture's `w`.
    wendral_plugin::NavSmartObjectInterval *interval = intervals->create(w2);
    share("iv", interval);
    // The bot is never given a new position, so it stays at x 2.56 while its path is computed. The
    // tagged stretch starts at 15.36, 12.8 m ahead: within the limit of 100 used here, but beyond
    // the limit of 5 tried further down, which therefore gives false.
    EXPECT_EQ(run(R"(
        b = B.create(w2, 0, 0, 5, V(2.56, 20.48, 0), nil)
        B.compute_new_path(b, V(38.4, 20.48, 0))
        for i = 1, 10 do W.update(w2, 0.1) end
        return B.current_or_next_smartobject_interval(b, iv, 100))"),
              "true");
    // The stretch runs from 15.36 to 25.6, 10.24 m or two grid squares of 5.12 m. The path is
    // straight, so it leaves at the height it started from.
    EXPECT_NEAR(interval->interval.m_entrance.x, 15.36f, 1e-3f);
    EXPECT_NEAR(interval->interval.m_exit.x, 25.6f, 1e-3f);
    EXPECT_NEAR(interval->interval.m_exit.y, 20.48f, 1e-3f);
    EXPECT_EQ(intervals->smartobject_id(interval), 12);
    EXPECT_EQ(run("return B.current_or_next_smartobject_interval(b, iv, 5)"), "false");
    // The game takes the bot over along the stretch and gives it back.
    EXPECT_EQ(run("return B.enter_manual_control(b, iv)"), "true");
    intervals->destroy(interval);
    run("B.destroy(b) W.destroy(w2)");
}

// The path around a cost map's box in the middle of the straight route, by the price of its tag. The
// box holds one mesh vertex, on the route: the triangles round it are marked.
TEST_P(WendralBotScriptTest, TagCostsDecideWhetherPathsGoRoundACostMap) {
    // Sixteen values of a 4x4 pose, one axis to a row with the position (20.48, 20.48, 0) in the
    // last, then the box's extents 4, 4 and 1. Mesh vertices are 5.12 m apart, so the neighbours
    // of the one in the centre stay outside.
    const float box[19] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20.48f, 20.48f, 0, 1, 4, 4, 1};
    NavCostMap *map = maps->create(world, 3);
    // The first argument picks the shape and with it how many values are read: 1 is a box with 19,
    // 0 a sphere with 4.
    NavCostMapVolume *volume = maps->create_volume(1, box);
    maps->add_volume(map, volume);
    // Adding a volume does not mark triangles by itself; the paths below rely on this call having
    // done so.
    maps->recompute(map);
    // A cost of 0 does not make the tag free: paths avoid it as they do at 3. At 0.5 and 1 they go
    // straight through, as they do for a bot without a table.
    const struct {
        float cost; // < 0: no tag cost table
        bool round;
    } rows[] = {{0.0f, true}, {3.0f, true}, {0.5f, false}, {1.0f, false}, {-1.0f, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cost);
        wendral_plugin::NavCostMapTagTraversalCostTable *table = nullptr;
        if (row.cost >= 0.0f) {
            table = maps->create_tag_cost_table();
            // 3 is the tag the map was created with; a cost set for another tag would not touch
            // this map's triangles.
            maps->set_cost(table, 3, row.cost);
        }
        share("t", table);
        const std::string result = run(R"(
            local b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), t)
            B.compute_new_path(b, V(38.4, 20.48, 0))
            for i = 1, 20 do
                W.update(w, 0.1)
                if not B.is_computing_new_path(b) then break end
            end
            local off = 0
            for i = 0, B.get_path_nodes_count(b) - 1 do
                off = math.max(off, math.abs(V.y(B.get_path_node_pos(b, i)) - 20.48))
            end
            local n = B.get_path_nodes_count(b)
            B.destroy(b)
            return string.format('%d %.2f', n, off))");
        const float off = std::strtof(result.c_str() + result.find(' '), nullptr);
        if (row.round) {
            // The detour has to pass the marked triangles round the vertex, which reach one
            // square, 5.12 m, to each side, hence an offset of at least 5.
            EXPECT_GE(off, 5.0f) << result;
        } else {
            // Exactly the two end nodes and no sideways offset: the path ran through the box.
            EXPECT_EQ(result, "2 0.00");
        }
        // Safe to drop at this point, as the chunk has already destroyed the bot that used the
        // table.
        if (table) maps->destroy_tag_cost_table(table);
    }
    maps->destroy_volume(volume);
    maps->destroy(map);
}

TEST_P(WendralBotScriptTest, CostMapsMarkTheTrianglesTheirVolumesTouch) {
    auto *table = maps->create_tag_cost_table();
    for (uint32_t tag = 0; tag < 16; ++tag)
        EXPECT_EQ(table->get_cost(tag), 1.0f) << tag;
    // Tags run from 0 to 15. 16 is one past the end: setting it does nothing, reading it gives the
    // neutral 1, and a map cannot be made for it.
    maps->set_cost(table, 16, 9.0f); // ignored
    EXPECT_EQ(table->get_cost(16), 1.0f);
    EXPECT_EQ(maps->create(world, 16), nullptr);
    // One message for set_cost and one for create. The release build refuses both as well, but
    // without a word.
    EXPECT_EQ(lines_with(wendral_lines(log), "tag_index < ").size(), dev() ? 2u : 0u);
    maps->destroy_tag_cost_table(table);

    // A small sphere at the centre of the first square touches both its triangles.
    NavCostMap *map = maps->create(world, 3);
    // Centre (2.56, 2.56, 0) and radius 0.5. The centre of a 5.12 m square lies on the diagonal
    // that its two triangles share, and the sphere is too small to reach a neighbouring square.
    const float small[4] = {2.56f, 2.56f, 0.0f, 0.5f};
    NavCostMapVolume *a = maps->create_volume(0, small);
    maps->add_volume(map, a);
    maps->recompute(map);
    Ostra::Database *database = world->world->GetDatabase(0);
    ASSERT_EQ(database->m_triangleCostMaps.GetSize(), 1u);
    Ostra::NavFloor *floor = database->m_activeNavFloorGrid->m_collections[0].Get(0);
    // Counting both values accounts for every triangle: 2 + 126 = 128, which is 8 x 8 squares of
    // two triangles. A triangle with any third value would make the sum fall short.
    int marked = 0, plain = 0;
    for (Ostra::u32 t = 0; t < floor->GetTriangleCount(); ++t) {
        const float value = map->GetCostMultiplier(Ostra::NavTriangleRawPtr{floor, t});
        marked += value == 5.0f;
        plain += value == 1.0f;
    }
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(plain, 126);
    // The list of marked triangles is checked for content in the dev build only; it must agree
    // with the two counted above.
    if (dev()) {
        uint32_t count = 0;
        const wendral_plugin::NavCostMapDebugTriangle *debug = maps->get_debug_triangle(map, &count);
        ASSERT_EQ(count, 2u);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(debug[i].m_value, 5.0f);
            EXPECT_EQ(debug[i].m_vertices[2], 0.5f);
        }
    }

    // A freed slot is taken again; no volumes keep the old box, every triangle there back at 1.
    const float box[19] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 30, 0, 1, 1, 1, 1};
    NavCostMapVolume *b = maps->create_volume(1, box);
    // `b` goes to slot 1, removing `a` frees slot 0, and adding `a` again fills slot 0, so the
    // list stays at two entries instead of growing to three.
    maps->add_volume(map, b);
    maps->remove_volume(map, a);
    maps->add_volume(map, a);
    EXPECT_EQ(map->m_volumes.GetSize(), 2u);
    EXPECT_EQ(map->m_volumes[0].Get(), a);
    // 2 is no known shape, so no volume is made and the values do not matter.
    EXPECT_EQ(maps->create_volume(2, small), nullptr);
    maps->remove_volume(map, a);
    maps->remove_volume(map, b);
    maps->remove_volume(map, b); // not in the map any more
    // Removing volumes leaves the old marks until this call, which must also cope with a map that
    // has no volumes left to give it a box.
    maps->recompute(map);
    for (Ostra::u32 t = 0; t < floor->GetTriangleCount(); ++t)
        EXPECT_EQ(map->GetCostMultiplier(Ostra::NavTriangleRawPtr{floor, t}), 1.0f) << t;
    EXPECT_TRUE(map->m_debugTriangles.IsEmpty());
    maps->destroy_volume(a);
    maps->destroy_volume(b);
    // Null is accepted and does nothing.
    maps->destroy_volume(nullptr);

    // Destroyed while held elsewhere: reported, and only the caller's reference goes.
    map->AddRef();
    log.writes.clear();
    maps->destroy(map);
    EXPECT_EQ(lines_with(wendral_lines(log), "cost_map->GetRefCount() == 1").size(), dev() ? 1u : 0u);
    EXPECT_EQ(map->GetRefCount(), 1);
    // The map leaves the database even though the object is still alive, so a leftover holder does
    // not keep influencing paths.
    EXPECT_EQ(database->m_triangleCostMaps.GetSize(), 0u);
    // Gives back the extra reference, the last one; `map` must not be used after this.
    map->Release();

    auto *logic =
        static_cast<wendral_plugin::NavTraverseLogicApi *>(c_api(wendral_plugin::NAV_TRAVERSELOGIC_API));
    wendral_plugin::NavCostMapTraverseLogicData *data = logic->create(world, 0);
    // The same arrangement for traverse logic data: the first destroy is reported in the dev build
    // and leaves a count of 1, and the second one, with no other holder, drops the last reference.
    data->AddRef();
    logic->destroy(data);
    EXPECT_EQ(lines_with(wendral_lines(log), "Cast(traverseLogicUserData)->GetRefCount() == 1").size(),
              dev() ? 1u : 0u);
    EXPECT_EQ(data->GetRefCount(), 1);
    logic->destroy(data);
}

// Every test above runs twice, once for each build. Where the two differ, as in the counts of
// logged lines, the expectation asks dev().
INSTANTIATE_TEST_SUITE_P(Builds, WendralBotScriptTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
