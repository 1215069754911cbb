// Every script function given, where one of the plug-in's objects belongs, an engine value, an
// object of another type or a destroyed one: a Lua error naming the function and the type, never
// a read through the value.
#include "wendral_test_support.h"

#include "application/script/interface/world_handle.h"
#include "wendral_plugin/nav_element_api.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/navcostmap_api.h"
#include "wendral_plugin/navquery_api.h"
#include "wendralruntime/world/tagvolume.h"

#include <lua.hpp>
#include <set>

namespace tarrowen::test {
namespace {

// Argument kinds, one letter per argument: handles W world, B bot, b bot or nil, D nav data,
// T tag volume, I smart-object interval, L layer cost table, R traverse logic, C tag cost table
// (or nil where the function takes one), O query output, Q A* query, q A* query or nil, M cost
// map, U cost-map volume; values w (unread), n number, i integer, x index, v Vector3, m matrix,
// s string, f boolean.
struct Function {
    // The length of kinds is the number of arguments passed, and the order is the script order.
    const char *module, *name, *kinds;
};
// A row without argument kinds causes no calls, but it is still needed: the comparison with the
// registered names further down looks for it. When a function gains or loses a handle argument,
// its letters have to change with it, because the argument number in the expected message is taken
// from the letter's position.
const Function FUNCTIONS[] = {
    {"WendralWorld", "create", ""},
    {"WendralWorld", "destroy", "W"},
    {"WendralWorld", "init_visual_debug_server", "Wi"},
    {"WendralWorld", "update", "Wn"},
    {"WendralWorld", "init_async_update", "W"},
    {"WendralWorld", "kick_async_update", "Wn"},
    {"WendralWorld", "join_async_update", "W"},
    {"WendralWorld", "add_navdata", "Ws"},
    {"WendralWorld", "enable_crowd_dispersion", "W"},
    {"WendralWorld", "register_tagvolume_for_crowd_dispersion", "WTnin"},
    {"WendralWorld", "register_all_navgraphedges_for_crowd_dispersion", "WDin"},
    {"WendralWorld", "set_smartobject_cost_multiplier", "Win"},
    {"WendralWorld", "unset_smartobject", "Wi"},
    {"WendralWorld", "allow_smartobject", "Wi"},
    {"WendralWorld", "forbid_smartobject", "Wi"},
    {"WendralWorld", "remove_navdata", "wD"},
    {"WendralWorld", "build_database_visual_representation", "W"},
    {"WendralWorld", "set_visual_debug_camera_transform", "Wvvv"},
    {"WendralWorld", "database_tile_count", "W"},
    {"WendralWorld", "database_tile_triangle_count", "Wx"},
    {"WendralWorld", "database_triangle", "Wxx"},
    {"WendralWorld", "set_dynamicnavmesh_budget", "Wn"},
    {"WendralWorld", "set_pathfinder_budget", "Wn"},
    {"WendralBot", "create", "WnnnvCf"},
    {"WendralBot", "destroy", "B"},
    {"WendralBot", "compute_new_path", "Bv"},
    {"WendralBot", "update_position", "Bvn"},
    {"WendralBot", "compute_move_on_navmesh", "Bnv"},
    {"WendralBot", "velocity", "B"},
    {"WendralBot", "output_velocity", "B"},
    {"WendralBot", "set_use_channel", "Bf"},
    {"WendralBot", "set_use_avoidance", "Bf"},
    {"WendralBot", "is_computing_new_path", "B"},
    {"WendralBot", "is_following_path", "B"},
    {"WendralBot", "is_path_recomputation_needed", "B"},
    {"WendralBot", "set_max_desired_linear_speed", "Bn"},
    {"WendralBot", "traverse_logic_data", "B"},
    {"WendralBot", "navtag_layer_cost_table", "B"},
    {"WendralBot", "set_navtag_layer_cost_table", "BL"},
    {"WendralBot", "update_logic_for_crowd_dispersion", "B"},
    {"WendralBot", "on_recompute_path_to_similar_destination_for_crowd_dispersion", "B"},
    {"WendralBot", "on_compute_path_to_brand_new_destination_for_crowd_dispersion", "B"},
    {"WendralBot", "current_or_next_smartobject_interval", "BIn"},
    {"WendralBot", "get_remaining_distance_from_progress_to_end_of_path", "b"},
    {"WendralBot", "enter_manual_control", "BI"},
    {"WendralBot", "exit_manual_control", "B"},
    {"WendralBot", "move_on_spline", "Bn"},
    {"WendralBot", "clear_followed_path", "B"},
    {"WendralBot", "cancel_async_path_computation", "B"},
    {"WendralBot", "set_avoidance_computer_configuration", "Bnni"},
    {"WendralBot", "set_avoidance_collider_collector_configuration", "Bnni"},
    {"WendralBot", "set_avoidance_behavior", "Bfffnnn"},
    {"WendralBot", "set_channel_computer_configuration", "Bnnnnn"},
    {"WendralBot", "set_spline_trajectory_configuration", "Bfnnnnn"},
    {"WendralBot", "set_outside_navmesh_distance", "Bnn"},
    {"WendralBot", "set_propagation_box", "Bn"},
    {"WendralBot", "get_path_nodes_count", "B"},
    {"WendralBot", "get_path_node_pos", "Bi"},
    {"WendralBot", "get_path_current_node_index", "B"},
    {"WendralQueries", "destroy_query_dynamic_output", "O"},
    {"WendralQueries", "nav_tag_volume_count", "O"},
    {"WendralQueries", "nav_tag_volume", "Ox"},
    {"WendralQueries", "tag_volumes_from_position", "Wvnn"},
    {"WendralQueries", "move_on_navmesh", "WvvnR"},
    {"WendralQueries", "raycango", "WvvR"},
    {"WendralQueries", "raycast", "WvvR"},
    {"WendralQueries", "triangle_from_position", "Wvnn"},
    {"WendralQueries", "inside_position_from_outside_position", "WvnnnnR"},
    {"WendralAStar", "create", ""},
    {"WendralAStar", "destroy", "Q"},
    {"WendralAStar", "start", "QWvvR"},
    {"WendralAStar", "start_with_propagation_box", "qWvvnR"},
    {"WendralAStar", "cancel", "Q"},
    {"WendralAStar", "processing_finished", "Q"},
    {"WendralAStar", "path_found", "Q"},
    {"WendralAStar", "path_cost", "Q"},
    {"WendralAStar", "path_distance", "Q"},
    {"WendralAStar", "node_count", "Q"},
    {"WendralAStar", "node_at_index", "Qx"},
    {"WendralGraph", "destroy", "D"},
    {"WendralGraph", "add_to_database", "D"},
    {"WendralGraph", "remove_from_database", "D"},
    {"WendralTraverseLogic", "create", "WC"},
    {"WendralTraverseLogic", "destroy", "R"},
    {"WendralTraverseLogic", "set_navtag_layer_cost_table", "RL"},
    {"WendralTagLayerCostTable", "destroy", "L"},
    {"WendralTagLayerCostTable", "set_layer_cost_multiplier", "Lin"},
    {"WendralTagLayerCostTable", "allow_layer", "Li"},
    {"WendralTagLayerCostTable", "forbid_layer", "Li"},
    {"WendralSmartObjectInterval", "create", "W"},
    {"WendralSmartObjectInterval", "destroy", "I"},
    {"WendralSmartObjectInterval", "entrance_position", "I"},
    {"WendralSmartObjectInterval", "exit_position", "I"},
    {"WendralSmartObjectInterval", "smartobject_id", "I"},
    {"WendralSmartObjectInterval", "can_traverse_smartobject", "I"},
    {"WendralTagVolume", "destroy", "T"},
    {"WendralTagVolume", "add_to_world", "T"},
    {"WendralTagVolume", "remove_from_world", "T"},
    {"WendralTagVolume", "navtag", "T"},
    {"WendralTraversal", "get_seed_triangle", "Wv"},
    {"WendralBoxObstacle", "create_exclusive", "Wvvv"},
    {"WendralCylinderObstacle", "create_exclusive", "Wvnn"},
    {"WendralCostMap", "create", "Wi"},
    {"WendralCostMap", "destroy", "M"},
    {"WendralCostMap", "destroy_volume", "U"},
    {"WendralCostMap", "add_volume", "MU"},
    {"WendralCostMap", "remove_volume", "MU"},
    {"WendralCostMap", "recompute", "M"},
    {"WendralCostMap", "set_volume_transform", "Um"},
    {"WendralCostMap", "set_volume_scale", "Un"},
    {"WendralCostMap", "destroy_tag_cost_table", "C"},
    {"WendralCostMap", "cost_table_set_cost", "Cin"},
};

// Per kind: the Lua global of a live value, of a destroyed one (handles only) and the type name.
struct Kind {
    // Matched exactly, so upper and lower case are different kinds.
    char letter;
    // live and released are pasted into the script as source text, so they may be global names or
    // whole expressions. A null type marks a plain value, which the test fills in but does not
    // replace with a wrong one.
    const char *live, *released, *type;
};
// The global names must match those the test assigns. b and q share the objects of B and Q, since
// accepting nil makes no difference to how a wrong value is refused. w passes the live world with
// no type, so an argument the function does not read is left alone.
const Kind KINDS[] = {
    {'W', "w", "dead_w", "WendralWorld"},
    {'B', "b", "dead_b", "WendralBot"},
    {'b', "b", "dead_b", "WendralBot"},
    {'D', "d", "dead_d", "WendralNavData"},
    {'T', "tv", "dead_tv", "WendralTagVolume"},
    {'I', "iv", "dead_iv", "WendralSmartObjectInterval"},
    {'L', "lt", "dead_lt", "WendralTagLayerCostTable"},
    {'R', "tl", "dead_tl", "WendralTraverseLogic"},
    {'C', "ct", "dead_ct", "WendralTagCostTable"},
    {'O', "out", "dead_out", "WendralQueryDynamicOutput"},
    {'Q', "q", "dead_q", "WendralAStar"},
    {'q', "q", "dead_q", "WendralAStar"},
    {'M', "cm", "dead_cm", "WendralCostMap"},
    {'U', "cv", "dead_cv", "WendralCostMapVolume"},
    {'w', "w", nullptr, nullptr},
    {'n', "0.5", nullptr, nullptr},
    {'i', "1", nullptr, nullptr},
    {'x', "1", nullptr, nullptr},
    {'v', "V(2.56, 20.48, 0)", nullptr, nullptr},
    {'m', "tarrowen.Matrix4x4.identity()", nullptr, nullptr},
    {'s', "'levels/grid'", nullptr, nullptr},
    {'f', "false", nullptr, nullptr},
};

// An unknown letter is recorded as a failure, and the first kind is returned so that the caller
// still has a valid reference and the run goes on.
const Kind &kind_of(char letter) {
    for (const Kind &k : KINDS)
        if (k.letter == letter) return k;
    ADD_FAILURE() << "no kind " << letter;
    return KINDS[0];
}

class WendralHandleTest : public WendralGridScriptTest {
protected:
    // The grid is served under the resource name that the scripts pass to add_navdata.
    void SetUp() override { start({{"levels/grid", grid}}); }
};

TEST_P(WendralHandleTest, EveryFunctionRefusesForeignAndDestroyedHandlesByName) {
    // The script leaves everything in globals. Later scripts run in the same Lua state and use
    // both the short module names and the handles, so none of these may become local. The final
    // comparison shows that the nav data was found.
    ASSERT_EQ(run("V = tarrowen.Vector3 W = tarrowen.WendralWorld B = tarrowen.WendralBot "
                  "Q = tarrowen.WendralQueries A = tarrowen.WendralAStar "
                  "w = W.create() d = W.add_navdata(w, 'levels/grid') "
                  "b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil) tl = B.traverse_logic_data(b) "
                  "q = A.create() return d ~= nil"),
              "true");
    // Reads the native pointer behind the Lua global, so that the C tables below work on the very
    // world the script made.
    auto *world = static_cast<wendral_plugin::NavWorld *>(global("w"));
    // Objects that the scripts here do not make themselves come from the C tables. Those are
    // returned untyped, so each cast has to fit the family asked for.
    auto *volumes = static_cast<wendral_plugin::NavTagVolumeApi *>(c_api(wendral_plugin::NAV_TAGVOLUME_API));
    auto *intervals = static_cast<wendral_plugin::NavSmartObjectIntervalApi *>(
        c_api(wendral_plugin::NAV_SMARTOBJECT_INTERVAL_API));
    auto *layers = static_cast<wendral_plugin::NavTagLayerCostTableApi *>(
        c_api(wendral_plugin::NAV_TAGLAYER_COSTTABLE_API));
    auto *maps = static_cast<wendral_plugin::NavCostMapApi *>(c_api(wendral_plugin::NAV_COSTMAP_API));
    // A square from 10 to 14 on both axes, with heights from -1 to 3. The point (12, 12, 0) used
    // by the queries lies in its middle.
    const float square[12] = {10, 10, 0, 14, 10, 0, 14, 14, 0, 10, 14, 0};
    wendral_plugin::NavTagData tag = {};
    Ostra::TagVolume *volume = volumes->create(world, square, 4, -1, 3, &tag);
    volumes->add_to_world(volume);
    // Each object is put under the global name that its row in the kinds table uses as the live
    // value.
    share("tv", volume);
    share("iv", intervals->create(world));
    share("lt", layers->create());
    share("ct", maps->create_tag_cost_table());
    share("cm", maps->create(world, 3));
    const float sphere[4] = {12, 12, 0, 1};
    share("cv", maps->create_volume(0, sphere));
    // A volume takes effect only after world updates have integrated it. The loop allows up to 50
    // steps of 0.1 and stops early once that is done. The query after it, and the count of 1 near
    // the end, depend on this.
    for (int i = 0; i < 50 && volume->GetStatus() != Ostra::TagVolumeStatus_Integrated; ++i)
        run("W.update(w, 0.1)");
    ASSERT_EQ(run("out = Q.tag_volumes_from_position(w, V(12, 12, 0)) return out ~= nil"), "true");

    // Made, then all destroyed, so that no address of one is taken again by another.
    ASSERT_EQ(
        run("dead_w = W.create() dead_d = W.add_navdata(dead_w, 'levels/grid') "
            "dead_b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil) dead_tl = B.traverse_logic_data(dead_b) "
            "dead_out = Q.tag_volumes_from_position(w, V(12, 12, 0)) dead_q = A.create() "
            "return dead_d ~= nil and dead_out ~= nil"),
        "true");
    // The same kinds of object once more, made while the live ones exist. This volume is not added
    // to the world, so the query count is not affected by it.
    Ostra::TagVolume *dead_volume = volumes->create(world, square, 4, -1, 3, &tag);
    wendral_plugin::NavSmartObjectInterval *dead_interval = intervals->create(world);
    Ostra::NavTagLayerCostTable *dead_layers = layers->create();
    wendral_plugin::NavCostMapTagTraversalCostTable *dead_costs = maps->create_tag_cost_table();
    // Shared while still alive; the globals keep the handles after the objects are gone, and those
    // stale handles are what the test needs.
    share("dead_tv", dead_volume);
    share("dead_iv", dead_interval);
    share("dead_lt", dead_layers);
    share("dead_ct", dead_costs);
    wendral_plugin::NavCostMap *dead_map = maps->create(world, 3);
    wendral_plugin::NavCostMapVolume *dead_map_volume = maps->create_volume(0, sphere);
    share("dead_cm", dead_map);
    share("dead_cv", dead_map_volume);
    // Objects made through the C tables are destroyed through them, and those made by script are
    // destroyed by the script below. Both routes have to mark the handle as released.
    maps->destroy(dead_map);
    maps->destroy_volume(dead_map_volume);
    volumes->destroy(dead_volume);
    intervals->destroy(dead_interval);
    layers->destroy(dead_layers);
    maps->destroy_tag_cost_table(dead_costs);
    // The nav data goes with its world, the traverse logic with its bot.
    ASSERT_EQ(run("W.destroy(dead_w) B.destroy(dead_b) Q.destroy_query_dynamic_output(dead_out) "
                  "A.destroy(dead_q) return 1"),
              "1");

    // An engine unit handle, an engine world and a live plug-in object of another type.
    share("unit", reinterpret_cast<void *>(uintptr_t(4 * 7 + 1)));
    // Only the address is used, as the identity of an engine world. There is no World behind it,
    // so the type has to be recognised without reading the object.
    static int engine_world;
    luaL_newmetatable(env->L, "World"); // as the engine's World module registers it
    // luaL_newmetatable leaves the table on the stack whether it was new or not, so it is taken
    // off again to keep the stack level.
    lua_pop(env->L, 1);
    push_world(env->L, reinterpret_cast<World *>(&engine_world));
    lua_setglobal(env->L, "engine_world");

    // Holds "module.function" for each row, to be compared with the names Lua reports after the
    // loop.
    std::set<std::string> listed;
    int refused = 0;
    for (const Function &f : FUNCTIONS) {
        listed.insert(std::string(f.module) + "." + f.name);
        const std::string kinds = f.kinds;
        // One argument at a time is made wrong, so the function and the position of the refusal
        // are known exactly.
        for (size_t at = 0; at < kinds.size(); ++at) {
            const Kind &expected = kind_of(kinds[at]);
            // Plain values have no type name and no handle to refuse, so they serve only to fill
            // the other positions.
            if (!expected.type) continue;
            // Five wrong values per handle: a number, an engine unit, an engine world, a live
            // plug-in object of another type and a destroyed object of the right type. The fourth
            // is normally the world; where a world is expected, the bot takes its place, since the
            // world would be accepted.
            const struct {
                std::string value, got;
            } wrong[] = {
                {"0.5", "number"},
                {"unit", "Unit"},
                {"engine_world", "World"},
                {expected.letter == 'W' ? "b" : "w", expected.letter == 'W' ? "WendralBot" : "WendralWorld"},
                {expected.released, std::string("released ") + expected.type},
            };
            for (const auto &value : wrong) {
                // Builds the list with live values everywhere but at the tested position. For
                // kinds "WTnin" at position 1 with the destroyed volume this gives "w, dead_tv,
                // 0.5, 1, 0.5". The destroy functions are tried too, and since their single handle
                // is the wrong one, the live objects last through the loop as long as the refusals
                // hold.
                std::string arguments;
                for (size_t i = 0; i < kinds.size(); ++i)
                    arguments +=
                        (i ? ", " : "") + (i == at ? value.value : std::string(kind_of(kinds[i]).live));
                const std::string module = std::string("local M = tarrowen.") + f.module;
                // Lua counts arguments from 1, hence at + 1. The example above expects "bad
                // argument #2 to 'register_tagvolume_for_crowd_dispersion' (WendralTagVolume
                // expected, got released WendralTagVolume)".
                const std::string message = "bad argument #" + std::to_string(at + 1) + " to '" + f.name +
                                            "' (" + expected.type + " expected, got " + value.got + ")";
                // Called by name, and through pcall, where Lua knows no name for the function.
                for (const std::string &call :
                     {module + " local r = M." + f.name + "(" + arguments + ") return 'returned'",
                      module + " local ok, e = pcall(M." + f.name + (arguments.empty() ? "" : ", ") +
                          arguments + ") return ok and 'returned' or e"}) {
                    SCOPED_TRACE(call);
                    // For the direct call the error text itself comes back from run; for the other
                    // form the script returns what pcall caught. A call that was accepted gives
                    // 'returned', which does not contain the message and so fails the check with
                    // that word shown.
                    const std::string result = run(call);
                    EXPECT_NE(result.find(message), std::string::npos) << result;
                    // Each handle argument adds 5 values x 2 ways of calling, so 10.
                    ++refused;
                }
            }
        }
    }
    // Guards against a loop that does nothing, for instance when the kinds lose their types. More
    // than 300 means over 30 handle arguments were tried.
    EXPECT_GT(refused, 300);

    // The table above holds every registered function.
    for (const char *module : {"WendralWorld", "WendralBot", "WendralQueries", "WendralAStar"}) {
        // Lua lists the function names of one module, sorted and joined by spaces. Only these four
        // modules are listed, so a function added to another one needs its row entered by hand.
        const std::string names = run(std::string("local t = {} for k, v in pairs(tarrowen.") + module +
                                      ") do if type(v) == 'function' then t[#t + 1] = k end end "
                                      "table.sort(t) return table.concat(t, ' ')");
        size_t from = 0;
        while (from < names.size()) {
            // At the last name find returns npos, which min turns into the length. from then moves
            // past the end, and the loop stops.
            const size_t end = std::min(names.find(' ', from), names.size());
            const std::string name = std::string(module) + "." + names.substr(from, end - from);
            // Catches a registered function without a row. The reverse, a row with arguments whose
            // function is not registered, fails in the loop above, because calling nil gives a
            // different error.
            EXPECT_TRUE(listed.count(name)) << name << " is not in the table";
            from = end + 1;
        }
    }

    // Null keeps its own message, and the functions that pass null on still do.
    for (const auto &[code, message] : std::initializer_list<std::pair<const char *, const char *>>{
             {"B.update_position(nil, V(0, 0, 0), 1)", "Passed bot is null"},
             {"tarrowen.WendralCostMap.destroy()", "Passed cost map is null"},
             {"tarrowen.WendralCostMap.add_volume()", "Passed cost map is null"},
             {"tarrowen.WendralCostMap.add_volume(cm)", "Passed cost map volume is null"},
             {"tarrowen.WendralCostMap.recompute()", "Passed cost map is null"},
             {"tarrowen.WendralCostMap.cost_table_set_cost()", "Passed tag cost table is null"},
             {"tarrowen.WendralCostMap.set_volume_scale(0 / 0)",
              "bad argument #1 to 'set_volume_scale' (WendralCostMapVolume expected, got number)"},
         }) {
        SCOPED_TRACE(code);
        // The message only has to appear somewhere in the result, since Lua may put a position in
        // front of it. The row with 0 / 0 passes a NaN, which is still a number and is refused as
        // one.
        EXPECT_NE(run(std::string("local r = ") + code + " return 1").find(message), std::string::npos);
    }
    // select('#') counts the returned values, so "0" means that nothing at all is returned; a
    // returned nil would count as 1.
    EXPECT_EQ(run("return select('#', B.get_remaining_distance_from_progress_to_end_of_path(nil))"), "0");
    // The live handles still work.
    EXPECT_EQ(run("return Q.nav_tag_volume_count(out)"), "1");
    // Takes the volume from the output by its index, counted from 1, and passes it on as a handle.
    // Asking the bot for its traverse logic again has to give a handle equal to the first.
    EXPECT_EQ(run("W.register_tagvolume_for_crowd_dispersion(w, Q.nav_tag_volume(out, 1), 1) "
                  "return B.traverse_logic_data(b) == tl"),
              "true");

    // The script's own objects go first. The bot takes its traverse logic with it, so tl needs no
    // call of its own.
    run("Q.destroy_query_dynamic_output(out) A.destroy(q) B.destroy(b)");
    volumes->destroy(volume);
    intervals->destroy(static_cast<wendral_plugin::NavSmartObjectInterval *>(global("iv")));
    layers->destroy(static_cast<Ostra::NavTagLayerCostTable *>(global("lt")));
    maps->destroy_tag_cost_table(
        static_cast<wendral_plugin::NavCostMapTagTraversalCostTable *>(global("ct")));
    maps->destroy(static_cast<wendral_plugin::NavCostMap *>(global("cm")));
    maps->destroy_volume(static_cast<wendral_plugin::NavCostMapVolume *>(global("cv")));
    // The world goes last, after the elements that were made in it.
    run("W.destroy(w)");
}

// A destroyed bot's handle is refused even where only the handle's own module reads it, and what
// it owned goes with it; a lookup makes a held object known again.
TEST_P(WendralHandleTest, ReleasesFollowWhatOwnsTheObject) {
    // Starts again with a world, a grid and a bot, because each test has a Lua state of its own to
    // fill.
    ASSERT_EQ(run("V = tarrowen.Vector3 W = tarrowen.WendralWorld B = tarrowen.WendralBot "
                  "Q = tarrowen.WendralQueries w = W.create() W.add_navdata(w, 'levels/grid') "
                  "b = B.create(w, 0, 0, 5, V(2.56, 20.48, 0), nil) tl = B.traverse_logic_data(b) return 1"),
              "1");
    auto *layers = static_cast<wendral_plugin::NavTagLayerCostTableApi *>(
        c_api(wendral_plugin::NAV_TAGLAYER_COSTTABLE_API));
    // The creator has one hold on the table. The steps below follow who else holds it, since a
    // table ends only when its last hold is given up.
    Ostra::NavTagLayerCostTable *table = layers->create();
    share("lt", table);
    // Now there are two holders: this test and the bot.
    ASSERT_EQ(run("B.set_navtag_layer_cost_table(b, lt) return 1"), "1");
    layers->destroy(table); // the bot holds it on
    // The caller gave up its hold, so its handle is refused, although the table itself lives on in
    // the bot.
    EXPECT_NE(
        run("B.set_navtag_layer_cost_table(b, lt) return 1").find("got released WendralTagLayerCostTable"),
        std::string::npos);
    // Asking the bot returns the same table and makes its handle valid again, so passing it back
    // is accepted. The global lt is replaced by the fresh value here.
    EXPECT_EQ(run("lt = B.navtag_layer_cost_table(b) B.set_navtag_layer_cost_table(b, lt) return 1"), "1");
    // Replaced, the table nobody else holds ends; one the caller holds stays.
    Ostra::NavTagLayerCostTable *held = layers->create();
    share("held", held);
    // The bot was the last holder of the earlier table, so putting another in its place ends that
    // one. The new table has two holders, the bot and this test.
    EXPECT_EQ(run("B.set_navtag_layer_cost_table(b, held) return 1"), "1");
    EXPECT_NE(
        run("B.set_navtag_layer_cost_table(b, lt) return 1").find("got released WendralTagLayerCostTable"),
        std::string::npos);
    auto *other = layers->create();
    share("other", other);
    // Setting other makes the bot let go of held, but the test's own hold keeps it alive, so it
    // can be set a second time.
    EXPECT_EQ(run("B.set_navtag_layer_cost_table(b, other) B.set_navtag_layer_cost_table(b, held) return 1"),
              "1");
    // The test gives up both holds. held stays with the bot until the bot goes, while other has no
    // holder left.
    layers->destroy(held);
    layers->destroy(other);

    // The world goes, and its bot and the bot's traverse logic with it.
    ASSERT_EQ(run("W.destroy(w) return 1"), "1");
    EXPECT_NE(run("local r = B.velocity(b) return 1").find("got released WendralBot"), std::string::npos);
    // A new live world makes the first argument valid, so the refusal has to come from the
    // traverse logic in fourth place. pcall keeps the error as a value, which lets the script
    // destroy that world before returning it.
    EXPECT_NE(run("local w2 = W.create() local ok, e = pcall(Q.raycango, w2, V(1, 1, 0), V(2, 2, 0), tl) "
                  "W.destroy(w2) return e")
                  .find("got released WendralTraverseLogic"),
              std::string::npos);
}

// Both tests run against each build, since the handle checks have to hold in release as well as in
// development.
INSTANTIATE_TEST_SUITE_P(Builds, WendralHandleTest, testing::Values(Build::dev, Build::release), build_name);

} // namespace
} // namespace tarrowen::test
