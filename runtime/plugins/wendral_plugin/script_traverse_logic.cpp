// The WendralTraverseLogic script module over C API family 9: traverse-logic data that queries
// and A* take, optionally over a cost map's tag cost table.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navtraverselogic {

const NavTraverseLogicApi &api() {
    return *static_cast<const NavTraverseLogicApi *>(script.families[NAV_TRAVERSELOGIC_API]);
}

NavCostMapTraverseLogicData *data_arg(lua_State *L) {
    return static_cast<NavCostMapTraverseLogicData *>(
        read_handle(L, 1, HandleType::TraverseLogicData, "Passed traverse logic data is null"));
}

int create(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    // The tag cost table is the user value, nil for none.
    void *table = read_handle_or_null(L, 2, HandleType::TagCostTable);
    push_created_handle(L, api().create(world, uint64_t(uintptr_t(table))));
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(data_arg(L));
    return 0;
}

int set_navtag_layer_cost_table(lua_State *L) {
    NavCostMapTraverseLogicData *data = data_arg(L);
    auto *table = static_cast<Ostra::NavTagLayerCostTable *>(
        read_handle(L, 2, HandleType::TagLayerCostTable, "Passed nav tag cost table is null"));
    api().set_navtag_layer_cost_table(data, table);
    return 0;
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"set_navtag_layer_cost_table", set_navtag_layer_cost_table},
};

} // namespace script_navtraverselogic

void register_traverse_logic_module(const LuaApi &lua) {
    register_module(lua, "WendralTraverseLogic", script_navtraverselogic::FUNCTIONS);
}

} // namespace wendral_plugin
