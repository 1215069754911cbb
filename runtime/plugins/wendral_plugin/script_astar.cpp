// The WendralAStar script module over C API family 7: path queries that scripts start, poll and
// read.
#include "if_navigation_plugin.h"

namespace wendral_plugin {

namespace {
const char *const QUERY_NULL = "Passed astar query is null";

// Looks the family table up on each call, so script.families must hold it before a module function
// runs.
const NavQueryApi &api() {
    return *static_cast<const NavQueryApi *>(script.families[NAV_QUERY_API]);
}

// The query is argument 1 in the functions that use this; a null one ends in the QUERY_NULL error
// instead of reaching the C API.
NavAStarQuery *query_arg(lua_State *L) {
    return static_cast<NavAStarQuery *>(read_handle(L, 1, HandleType::AStarQuery, QUERY_NULL));
}

int create(lua_State *L) {
    push_created_handle(L, api().create_astar());
    return 1;
}

int destroy(lua_State *L) {
    api().destroy_astar(query_arg(L));
    return 0;
}

int start(lua_State *L) {
    NavAStarQuery *query = query_arg(L);
    NavWorld *world = read_world(L, 2);
    float from[3], to[3];
    read_vector3(L, 3, from);
    read_vector3(L, 4, to);
    // The traverse logic is optional and is read last, after the query, the world and both
    // positions.
    api().launch_astar(query, world, from, to, read_optional_traverse_logic(L, 5));
    return 0;
}

int start_with_propagation_box(lua_State *L) {
    // Null is not refused here: the C API refuses a null query itself.
    auto *query = static_cast<NavAStarQuery *>(read_handle_or_null(L, 1, HandleType::AStarQuery));
    NavWorld *world = read_world(L, 2);
    float from[3], to[3];
    read_vector3(L, 3, from);
    read_vector3(L, 4, to);
    // The extent takes argument 5, which moves the optional traverse logic to 6, one place later
    // than in start.
    const float extent = read_number(L, 5);
    api().launch_astar_with_propagation_box(query, world, from, to, extent,
                                            read_optional_traverse_logic(L, 6));
    return 0;
}

int cancel(lua_State *L) {
    api().cancel_astar(query_arg(L));
    return 0;
}

// Slot is a member pointer into the API table, fixed at compile time. Each instance therefore has
// the plain signature a FUNCTIONS row needs, while the function pointer itself is fetched from the
// table when the script calls.
template <bool (*NavQueryApi::*Slot)(NavAStarQuery *)> int boolean_result(lua_State *L) {
    return push_boolean(L, (api().*Slot)(query_arg(L)));
}

template <float (*NavQueryApi::*Slot)(NavAStarQuery *)> int number_result(lua_State *L) {
    push_number(L, (api().*Slot)(query_arg(L)));
    return 1;
}

int node_count(lua_State *L) {
    script.lua->lua_pushinteger(L, api().astar_node_count(query_arg(L)));
    return 1;
}

int node_at_index(lua_State *L) {
    NavAStarQuery *query = query_arg(L);
    float position[3];
    // On false the script gets no value: position starts uninitialised and is pushed only after
    // the C API has accepted the index.
    if (!api().astar_node_at_index(query, read_index(L, 2), position)) return 0;
    push_vector3(L, position);
    return 1;
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"start", start},
    {"start_with_propagation_box", start_with_propagation_box},
    {"cancel", cancel},
    {"processing_finished", boolean_result<&NavQueryApi::astar_processing_finished>},
    {"path_found", boolean_result<&NavQueryApi::astar_path_found>},
    {"path_cost", number_result<&NavQueryApi::astar_path_cost>},
    {"path_distance", number_result<&NavQueryApi::astar_path_distance>},
    {"node_count", node_count},
    {"node_at_index", node_at_index},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]) == 11);
} // namespace

void register_astar_module(const LuaApi &lua) {
    register_module(lua, "WendralAStar", FUNCTIONS);
}

} // namespace wendral_plugin
