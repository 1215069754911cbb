// A bot made in script walks with avoidance past a box obstacle made through the plug-in's
// obstacle table, in both builds of the plug-in.
#include "wendral_test_support.h"

#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendralruntime/world/boxobstacle.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavObstacleApi;
using wendral_plugin::NavWorld;

// The world `w` over "levels/grid" (grid_navdata_image), open ground 40.96 m a side.
class WendralObstacleWalkTest : public WendralScriptTest {
protected:
    static void SetUpTestSuite() {
        WendralPluginTest::SetUpTestSuite();
        image = new std::vector<uint8_t>(grid_navdata_image());
    }
    static void TearDownTestSuite() {
        delete image;
        image = nullptr;
        WendralPluginTest::TearDownTestSuite();
    }
    void SetUp() override {
        start({{"levels/grid", image}});
        obstacles = static_cast<NavObstacleApi *>(c_api(wendral_plugin::NAV_OBSTACLE_API));
        ASSERT_EQ(run("W = tarrowen.WendralWorld B = tarrowen.WendralBot V = tarrowen.Vector3 "
                      "w = W.create() return W.add_navdata(w, 'levels/grid') ~= nil"),
                  "true");
        lua_getglobal(env->L, "w");
        world = static_cast<NavWorld *>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
    }
    void TearDown() override {
        if (world) run("W.destroy(w)");
        WendralScriptTest::TearDown();
    }

    static std::vector<uint8_t> *image;
    NavObstacleApi *obstacles = nullptr;
    NavWorld *world = nullptr;
};

std::vector<uint8_t> *WendralObstacleWalkTest::image;

// Across the grid at mid height, past a 2 m box standing in the middle: the frame of arrival (-1:
// none) and the frames spent inside the box's footprint.
const char *const WALK_PAST_THE_BOX = R"(
    local dt = 1 / 30
    local b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil)
    B.set_use_avoidance(b, true)
    B.compute_new_path(b, V(38.4, 20.48, 0))
    local inside, arrived = 0, -1
    for frame = 1, 600 do
        W.update(w, dt)
        local p = B.compute_move_on_navmesh(b, dt)
        B.update_position(b, p, dt)
        if math.abs(V.x(p) - 20.48) < 1 and math.abs(V.y(p) - 20.48) < 1 then inside = inside + 1 end
        local dx, dy = V.x(p) - 38.4, V.y(p) - 20.48
        if dx * dx + dy * dy < 0.25 then arrived = frame break end
    end
    B.destroy(b)
    return arrived .. ' ' .. inside
)";

// The default (free) rotation mode and the yaw one, with and without a tag volume, which is
// integrated before the bot sets off and cuts the box out of the floor: the bot goes round the box
// every time.
TEST_P(WendralObstacleWalkTest, ABotGoesRoundABoxInEveryRotationMode) {
    const struct {
        const char *name;
        bool yaw;
        bool trigger;
    } cases[] = {
        {"free", false, false},
        {"yaw", true, false},
        {"free, tag volume", false, true},
        {"yaw, tag volume", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const float at[3] = {20.48f, 20.48f, 0}, centre[3] = {0, 0, 0.5f}, half[3] = {1, 1, 0.5f};
        Ostra::BoxObstacle *box = obstacles->create_box_obstacle(world, at, centre, half, nullptr);
        ASSERT_NE(box, nullptr);
        if (c.yaw) obstacles->set_box_rotation_mode_around_yaw_only(box, true);
        obstacles->set_box_does_trigger_tagvolume(box, c.trigger);
        obstacles->add_box_to_world(box);
        if (c.trigger) {
            run("for frame = 1, 60 do W.update(w, 1 / 30) end");
            ASSERT_NE(box->GetTagVolume(), nullptr);
            ASSERT_EQ(box->GetTagVolume()->GetStatus(), Ostra::TagVolumeStatus_Integrated);
            EXPECT_TRUE(box->GetTagVolume()->IsCarriedByMesh());
        }
        const std::string result = run(WALK_PAST_THE_BOX);
        int arrived = 0, inside = -1;
        ASSERT_EQ(std::sscanf(result.c_str(), "%d %d", &arrived, &inside), 2) << result;
        EXPECT_GT(arrived, 0);
        EXPECT_EQ(inside, 0);
        if (c.trigger) {
            ASSERT_NE(box->GetTagVolume(), nullptr);
            EXPECT_EQ(box->GetTagVolume()->GetStatus(), Ostra::TagVolumeStatus_Integrated);
        }
        obstacles->destroy_box_obstacle(box);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WendralObstacleWalkTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
