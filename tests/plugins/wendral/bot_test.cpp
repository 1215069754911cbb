#include "wendral_test_support.h"

#include "navigation/support/testmesh.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/nav_world.h"
#include "wendral_plugin/navbot_api.h"
#include "wendral_plugin/navcostmap_api.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/world/botconfig.h"

#include <cmath>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavBotApi;
using wendral_plugin::NavCostMapApi;
using wendral_plugin::NavWorld;

// Both builds, the world `w` over "levels/grid": one cell of 8 x 8 squares of 5.12 m (two triangles
// each) at altitude 0, so that cost-map volumes mark a few triangles and leave ways round them.
class WendralBotScriptTest : public WendralScriptTest {
protected:
    static void SetUpTestSuite() {
        WendralPluginTest::SetUpTestSuite();
        Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
        navtest::TestMesh mesh;
        navtest::TestFloor &floor = mesh.AddFloor(0, 0);
        for (int x = 0; x < 32; x += 4)
            for (int y = 0; y < 32; y += 4)
                floor.AddSquare(x, y, x + 4, y + 4);
        image = new std::vector<uint8_t>(mesh.BuildAggregateImage());
        Ostra::BaseSystem::Destroy();
    }
    static void TearDownTestSuite() {
        delete image;
        image = nullptr;
        WendralPluginTest::TearDownTestSuite();
    }

    void SetUp() override {
        start({{"levels/grid", image}});
        bots = static_cast<NavBotApi *>(c_api(wendral_plugin::NAV_BOT_API));
        maps = static_cast<NavCostMapApi *>(c_api(wendral_plugin::NAV_COSTMAP_API));
        ASSERT_EQ(run("W = tarrowen.WendralWorld B = tarrowen.WendralBot V = tarrowen.Vector3 "
                      "w = W.create() return W.add_navdata(w, 'levels/grid') ~= nil"),
                  "true");
        lua_getglobal(env->L, "w");
        world = static_cast<NavWorld *>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
        log.writes.clear();
    }
    void TearDown() override {
        if (world) run("W.destroy(w)");
        WendralScriptTest::TearDown();
    }

    Ostra::Bot *make_bot(float x, float y, uint64_t user_value = 0) {
        const float position[3] = {x, y, 0};
        return bots->create(world, 0, 0, 5, position, 0, user_value);
    }

    static std::vector<uint8_t> *image;
    NavBotApi *bots = nullptr;
    NavCostMapApi *maps = nullptr;
    NavWorld *world = nullptr;
};

std::vector<uint8_t> *WendralBotScriptTest::image;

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
    const int frames = std::atoi(result.c_str());
    ASSERT_NE(frames, 0) << result;
    // 35.84 m at 5 m/s is 215 frames; arrival slows the last metres.
    EXPECT_GT(frames, 200);
    EXPECT_LT(frames, 400);
    EXPECT_EQ(run("return B.is_following_path(b)"), "true");
    EXPECT_EQ(run("return B.is_computing_new_path(b)"), "false");
    EXPECT_EQ(run("return B.get_path_nodes_count(b)"), "2");
    EXPECT_EQ(run("return string.format('%.2f %.2f', V.x(B.get_path_node_pos(b, 1)), "
                  "V.y(B.get_path_node_pos(b, 1)))"),
              "38.40 20.48");
    EXPECT_EQ(run("return select('#', B.get_path_node_pos(b, 2))"), "0");
    EXPECT_EQ(run("B.destroy(b) return 1"), "1");
}

INSTANTIATE_TEST_SUITE_P(Builds, WendralBotScriptTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
