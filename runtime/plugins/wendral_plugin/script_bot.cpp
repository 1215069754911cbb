// The WendralBot script module over C API family 2.
#include "if_navigation_plugin.h"

namespace wendral_plugin {

namespace {
const char *const BOT_NULL = "Passed bot is null";
const char *const INTERVAL_NULL = "Passed smart object interval is null";

// Fetches the family table anew for each use, so nothing in this module keeps a pointer to it
// between calls.
const NavBotApi &bot_api() {
    return *static_cast<const NavBotApi *>(script.families[NAV_BOT_API]);
}

// The bot is argument 1 in every function that takes one. A null handle ends in the BOT_NULL
// error, so the C API calls behind this helper need no null test of their own here.
Ostra::Bot *bot_arg(lua_State *L) {
    return static_cast<Ostra::Bot *>(read_handle(L, 1, HandleType::Bot, BOT_NULL));
}

// The interval is fixed at argument 2, after the bot; callers read the bot first, so a null bot is
// reported before a null interval.
NavSmartObjectInterval *interval_arg(lua_State *L) {
    return static_cast<NavSmartObjectInterval *>(
        read_handle(L, 2, HandleType::SmartObjectInterval, INTERVAL_NULL));
}

// Returns 1, the number of Lua results, so a caller can end with a return of this call. The 64-bit
// parameter takes both int32_t and uint32_t values without changing them.
int push_integer(lua_State *L, int64_t value) {
    script.lua->lua_pushinteger(L, value);
    return 1;
}

// Script order is world, height, radius, speed, position, cost table, crowd flag. The C API takes
// the last two the other way round.
int create_bot(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    const float height = read_number(L, 2);
    const float radius = read_number(L, 3);
    const float speed = read_number(L, 4);
    float position[3];
    read_vector3(L, 5, position);
    // The cost map's tag cost table, or nil for a bot without one.
    const uint64_t user_value = uint64_t(uintptr_t(read_handle_or_null(L, 6, HandleType::TagCostTable)));
    // A missing flag means no crowd, and has_argument is tested first so that read_boolean is not
    // run on an absent argument. To pass the flag without a cost table, a script must put nil in
    // argument 6.
    const bool crowd = has_argument(L, 7) && read_boolean(L, 7);
    push_created_handle(L,
                        bot_api().create(world, height, radius, speed, position, crowd ? 1 : 0, user_value));
    return 1;
}

int destroy_bot(lua_State *L) {
    bot_api().destroy(bot_arg(L));
    return 0;
}

int compute_new_path(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    float destination[3];
    read_vector3(L, 2, destination);
    bot_api().compute_new_path(bot, destination);
    return 0;
}

int update_position(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    float position[3];
    read_vector3(L, 2, position);
    bot_api().update_position(bot, position, read_number(L, 3));
    return 0;
}

// Takes the velocity from argument 3 if there is one and otherwise from the bot's own output
// velocity, then returns the single position the C API writes to reached. The time step and a
// given velocity go through the finite readers, unlike the plain readers used for most other bot
// arguments.
int compute_move_on_navmesh(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    const float dt = read_finite_number(L, 2);
    float velocity[3];
    if (has_argument(L, 3)) {
        read_finite_vector3_copied(L, 3, velocity);
    } else {
        bot_api().output_velocity(bot, velocity);
    }
    float reached[3];
    bot_api().compute_move_on_navmesh(bot, velocity, dt, reached);
    push_vector3(L, reached);
    return 1;
}

// Serves the slots that write a vector through a pointer. They return no status, so the slot must
// fill all three floats: v starts uninitialised and is pushed as it is.
template <void (*NavBotApi::*Slot)(Ostra::Bot *, float *)> int vector_result(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    float v[3];
    (bot_api().*Slot)(bot, v);
    push_vector3(L, v);
    return 1;
}

// Wraps a slot that takes one flag. The flag is argument 2 and is read without a default, so it is
// not optional as the crowd flag in create_bot is.
template <void (*NavBotApi::*Slot)(Ostra::Bot *, bool)> int boolean_setter(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    (bot_api().*Slot)(bot, read_boolean(L, 2));
    return 0;
}

// push_boolean supplies the result count that is returned here.
template <bool (*NavBotApi::*Slot)(Ostra::Bot *)> int boolean_result(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    return push_boolean(L, (bot_api().*Slot)(bot));
}

// For slots that take the bot alone and give nothing back; the script gets no value.
template <void (*NavBotApi::*Slot)(Ostra::Bot *)> int bot_call(lua_State *L) {
    (bot_api().*Slot)(bot_arg(L));
    return 0;
}

template <void (*NavBotApi::*Slot)(Ostra::Bot *, float)> int number_setter(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    (bot_api().*Slot)(bot, read_number(L, 2));
    return 0;
}

int traverse_logic_data(lua_State *L) {
    push_created_handle(L, bot_api().traverse_logic_data(bot_arg(L)));
    return 1;
}

// A bot without a table gives no value. Otherwise the pointer goes out as light userdata, which
// Lua neither owns nor collects.
int navtag_layer_cost_table(lua_State *L) {
    Ostra::NavTagLayerCostTable *table = bot_api().navtag_layer_cost_table(bot_arg(L));
    if (!table) return 0;
    script.lua->lua_pushlightuserdata(L, table);
    return 1;
}

int set_navtag_layer_cost_table(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    // TagLayerCostTable is a separate handle type from the TagCostTable that create_bot reads; the
    // two kinds of table are set by different routes.
    auto *table = static_cast<Ostra::NavTagLayerCostTable *>(
        read_handle(L, 2, HandleType::TagLayerCostTable, "Passed nav tag cost table is null"));
    bot_api().set_navtag_layer_cost_table(bot, table);
    return 0;
}

int update_logic_for_crowd_dispersion(lua_State *L) {
    return push_integer(L, bot_api().update_logic_for_crowd_dispersion(bot_arg(L)));
}

// The script gets only the boolean from this call; the interval handle it passed is handed to the
// C API along with the distance.
int current_or_next_smartobject_interval(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    auto *interval = interval_arg(L);
    const float distance = read_number(L, 3);
    return push_boolean(L, bot_api().current_or_next_smartobject_interval(bot, interval, distance));
}

int get_remaining_distance_from_progress_to_end_of_path(lua_State *L) {
    // A nil bot gives no value rather than the null error.
    auto *bot = static_cast<Ostra::Bot *>(read_handle_or_null(L, 1, HandleType::Bot));
    if (!bot) return 0;
    const float distance = bot_api().get_remaining_distance_from_progress_to_end_of_path(bot);
    // Written as a negated comparison so that NaN is caught as well as negative distances: -1 and
    // NaN give no value, while 0 is pushed as 0.
    if (!(distance >= 0.0f)) return 0;
    script.lua->lua_pushnumber(L, distance);
    return 1;
}

int enter_manual_control(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    auto *interval = interval_arg(L);
    return push_boolean(L, bot_api().enter_manual_control(bot, interval));
}

int exit_manual_control(lua_State *L) {
    return push_boolean(L, bot_api().exit_manual_control(bot_arg(L)));
}

// Gives two results, position and then direction, or none when the C API returns false, so a
// script can test the first one for nil.
int move_on_spline(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    float position[3], direction[3];
    if (!bot_api().move_on_spline(bot, read_number(L, 2), position, direction)) return 0;
    push_vector3(L, position);
    push_vector3(L, direction);
    return 2;
}

template <void (*NavBotApi::*Slot)(Ostra::Bot *, float, float, int32_t)>
int two_numbers_and_integer(lua_State *L) {
    // The bot, a and b are read in statements of their own because C++ leaves the evaluation order
    // of call arguments open. This way a bad argument 2 is met before a bad argument 3 or 4.
    Ostra::Bot *bot = bot_arg(L);
    const float a = read_number(L, 2);
    const float b = read_number(L, 3);
    (bot_api().*Slot)(bot, a, b, read_integer(L, 4));
    return 0;
}

int set_avoidance_behavior(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    // The letters are out of alphabetical order, but the values keep script order: arguments 2, 3
    // and 4 are passed on as the three booleans, then 5, 6 and 7 as the numbers.
    const bool a = read_boolean(L, 2), d = read_boolean(L, 3), b = read_boolean(L, 4);
    const float c = read_number(L, 5);
    const float f = read_number(L, 6);
    bot_api().set_avoidance_behavior(bot, a, d, b, c, f, read_number(L, 7));
    return 0;
}

int set_channel_computer_configuration(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    float v[5];
    // Arguments 2 to 6 fill v[0] to v[4]; for i = 4 the argument read is 6.
    for (int i = 0; i < 5; ++i)
        v[i] = read_number(L, 2 + i);
    bot_api().set_channel_computer_configuration(bot, v[0], v[1], v[2], v[3], v[4]);
    return 0;
}

int set_spline_trajectory_configuration(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    const bool flag = read_boolean(L, 2);
    float v[5];
    // The flag holds argument 2, so the numbers start one place later than in
    // set_channel_computer_configuration: v[0] is argument 3 and v[4] is argument 7.
    for (int i = 0; i < 5; ++i)
        v[i] = read_number(L, 3 + i);
    bot_api().set_spline_trajectory_configuration(bot, flag, v[0], v[1], v[2], v[3], v[4]);
    return 0;
}

int set_outside_navmesh_distance(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    const float from = read_number(L, 2);
    bot_api().set_outside_navmesh_distance(bot, from, read_number(L, 3));
    return 0;
}

// The unsigned value is widened to int64_t in push_integer, so 4294967295 reaches lua_pushinteger
// as that number and not as -1.
template <uint32_t (*NavBotApi::*Slot)(Ostra::Bot *)> int count_result(lua_State *L) {
    return push_integer(L, (bot_api().*Slot)(bot_arg(L)));
}

int get_path_node_pos(lua_State *L) {
    Ostra::Bot *bot = bot_arg(L);
    // A negative index is not refused here but wraps, -1 becoming 4294967295; whether the node
    // exists is decided by the C API's return value below.
    const uint32_t node = uint32_t(read_integer(L, 2)); // counted from 0
    float position[3];
    if (!bot_api().get_path_node_pos(bot, node, position)) return 0;
    push_vector3(L, position);
    return 1;
}

// The first column is the name scripts call, so renaming one changes the script interface. Rows
// with a template argument bind a shared wrapper to one slot of the API table.
const ScriptFunction BOT_FUNCTIONS[] = {
    {"create", create_bot},
    {"destroy", destroy_bot},
    {"compute_new_path", compute_new_path},
    {"update_position", update_position},
    {"compute_move_on_navmesh", compute_move_on_navmesh},
    {"velocity", vector_result<&NavBotApi::velocity>},
    {"output_velocity", vector_result<&NavBotApi::output_velocity>},
    {"set_use_channel", boolean_setter<&NavBotApi::set_use_channel>},
    {"set_use_avoidance", boolean_setter<&NavBotApi::set_use_avoidance>},
    {"is_computing_new_path", boolean_result<&NavBotApi::is_computing_new_path>},
    {"is_following_path", boolean_result<&NavBotApi::is_following_path>},
    {"is_path_recomputation_needed", boolean_result<&NavBotApi::is_path_recomputation_needed>},
    {"set_max_desired_linear_speed", number_setter<&NavBotApi::set_max_desired_linear_speed>},
    {"traverse_logic_data", traverse_logic_data},
    {"navtag_layer_cost_table", navtag_layer_cost_table},
    {"set_navtag_layer_cost_table", set_navtag_layer_cost_table},
    {"update_logic_for_crowd_dispersion", update_logic_for_crowd_dispersion},
    {"on_recompute_path_to_similar_destination_for_crowd_dispersion",
     bot_call<&NavBotApi::on_recompute_path_to_similar_destination_for_crowd_dispersion>},
    {"on_compute_path_to_brand_new_destination_for_crowd_dispersion",
     bot_call<&NavBotApi::on_compute_path_to_brand_new_destination_for_crowd_dispersion>},
    {"current_or_next_smartobject_interval", current_or_next_smartobject_interval},
    {"get_remaining_distance_from_progress_to_end_of_path",
     get_remaining_distance_from_progress_to_end_of_path},
    {"enter_manual_control", enter_manual_control},
    {"exit_manual_control", exit_manual_control},
    {"move_on_spline", move_on_spline},
    {"clear_followed_path", bot_call<&NavBotApi::clear_followed_path>},
    {"cancel_async_path_computation", bot_call<&NavBotApi::cancel_async_path_computation>},
    {"set_avoidance_computer_configuration",
     two_numbers_and_integer<&NavBotApi::set_avoidance_computer_configuration>},
    {"set_avoidance_collider_collector_configuration",
     two_numbers_and_integer<&NavBotApi::set_avoidance_collider_collector_configuration>},
    {"set_avoidance_behavior", set_avoidance_behavior},
    {"set_channel_computer_configuration", set_channel_computer_configuration},
    {"set_spline_trajectory_configuration", set_spline_trajectory_configuration},
    {"set_outside_navmesh_distance", set_outside_navmesh_distance},
    {"set_propagation_box", number_setter<&NavBotApi::set_propagation_box>},
    {"get_path_nodes_count", count_result<&NavBotApi::get_path_nodes_count>},
    {"get_path_node_pos", get_path_node_pos},
    {"get_path_current_node_index", count_result<&NavBotApi::get_path_current_node_index>},
};
// Keeps the row count deliberate: a row added or dropped fails the build until 36 is changed as
// well.
static_assert(sizeof(BOT_FUNCTIONS) / sizeof(BOT_FUNCTIONS[0]) == 36);
} // namespace

void register_bot_module(const LuaApi &lua) {
    register_module(lua, "WendralBot", BOT_FUNCTIONS);
}

} // namespace wendral_plugin
