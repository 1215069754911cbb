// The WendralGraph script module over C API family 6: small graphs of edges through script
// points, added to and removed from the world's database.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navgraph {

const NavGraphApi &api() {
    return *static_cast<const NavGraphApi *>(script.families[NAV_GRAPH_API]);
}

Ostra::NavData *graph_arg(lua_State *L) {
    return static_cast<Ostra::NavData *>(read_handle(L, 1, HandleType::NavData, "Passed nav data is null"));
}

int create(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    const bool bidirectional = read_boolean(L, 2);
    Ostra::Array<Ostra::Vec3f> points;
    read_vector3_table(L, 3, points);
    // With the colour and ids given, the edges carry a navtag that is never exclusive.
    NavTagData navtag;
    const bool tagged = has_argument(L, 4);
    if (tagged) read_navtag_colour_and_ids(L, 4, navtag);
    Ostra::NavData *graph =
        api().create(world, bidirectional, reinterpret_cast<const float *>(points.GetData()),
                     uint32_t(points.GetSize()), tagged ? &navtag : nullptr);
    push_created_handle(L, graph);
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(graph_arg(L));
    return 0;
}

int add_to_database(lua_State *L) {
    api().add_to_database(graph_arg(L));
    return 0;
}

int remove_from_database(lua_State *L) {
    Ostra::NavData *graph = graph_arg(L);
    if (!api().is_in_database(graph)) script.lua->luaL_error(L, " NavGraph not in database");
    api().remove_from_database(graph, nullptr);
    return 0;
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"add_to_database", add_to_database},
    {"remove_from_database", remove_from_database},
};

} // namespace script_navgraph

void register_graph_module(const LuaApi &lua) {
    register_module(lua, "WendralGraph", script_navgraph::FUNCTIONS);
}

} // namespace wendral_plugin
