// The WendralTagLayerCostTable script module over C API family 10: per-layer cost multipliers
// and allowed layers that bots and traverse logic take.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navtaglayercosttable {

// Lets scripts create a cost table, set multipliers, allow or forbid layers, and destroy it. A
// table belongs to no world at creation, so create takes no arguments; the other calls read the
// table at argument 1 and, where needed, a layer number at 2. The layer is passed on as read, with
// no range check at this level.
const NavTagLayerCostTableApi &api() {
    return *static_cast<const NavTagLayerCostTableApi *>(script.families[NAV_TAGLAYER_COSTTABLE_API]);
}

Ostra::NavTagLayerCostTable *table_arg(lua_State *L) {
    return static_cast<Ostra::NavTagLayerCostTable *>(
        read_handle(L, 1, HandleType::TagLayerCostTable, "Passed nav tag cost table is null"));
}

int create(lua_State *L) {
    push_created_handle(L, api().create());
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(table_arg(L));
    return 0;
}

int set_layer_cost_multiplier(lua_State *L) {
    // Table and layer are read in separate statements, leaving only the multiplier inside the
    // call, so the arguments are read in the order 1, 2, 3.
    Ostra::NavTagLayerCostTable *table = table_arg(L);
    const int32_t layer = read_integer(L, 2);
    api().set_layer_cost_multiplier(table, layer, read_number(L, 3));
    return 0;
}

template <void (*NavTagLayerCostTableApi::*Slot)(Ostra::NavTagLayerCostTable *, int32_t)>
int layer_call(lua_State *L) {
    // allow_layer and forbid_layer share this body and differ only in the table member called.
    Ostra::NavTagLayerCostTable *table = table_arg(L);
    (api().*Slot)(table, read_integer(L, 2));
    return 0;
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"set_layer_cost_multiplier", set_layer_cost_multiplier},
    {"allow_layer", layer_call<&NavTagLayerCostTableApi::allow_layer>},
    {"forbid_layer", layer_call<&NavTagLayerCostTableApi::forbid_layer>},
};

} // namespace script_navtaglayercosttable

void register_tag_layer_cost_table_module(const LuaApi &lua) {
    register_module(lua, "WendralTagLayerCostTable", script_navtaglayercosttable::FUNCTIONS);
}

} // namespace wendral_plugin
