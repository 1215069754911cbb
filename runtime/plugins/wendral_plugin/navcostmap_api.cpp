/*
 * Creates, changes and destroys the objects that price a bot's routes: traverse-logic data, layer
 * cost tables, and cost maps with their volumes and tag cost tables. Scripts hold them as
 * registered handles, and a destroy call ends the handle before it gives up the script's
 * reference. Most of these objects are reference counted and live on while others hold them; the
 * tag cost table is not and is deleted outright. Cost maps join the world's first database, so the
 * calls that change them are refused during the world update.
 */
#include "navcostmap_api.h"

#include "handle_registry.h"
#include "nav_c_api_guard.h"
#include "nav_world.h"

#include "wendralruntime/world/world.h"

namespace wendral_plugin {

namespace {
#define GUARD(name) WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::navcostmap_api::" name)

#ifdef WENDRAL_DEV
const char *const COSTMAP_SOURCE = "runtime/plugins/wendral_plugin/nav_costmap";
// A report only, it does not stop the caller. In the other build the macro drops its arguments
// unevaluated, so they must have no side effects.
#define WENDRAL_REPORT(condition, function) report_assert(condition, "", COSTMAP_SOURCE, __LINE__, function)
#else
#define WENDRAL_REPORT(condition, function) ((void)0)
#endif

// Tags run from 0 to MAX_TAGS - 1: with 16 tags, 15 passes and 16 is reported and refused. The two
// texts are used for the report alone.
bool valid_tag(uint32_t tag_index, const char *condition, const char *function) {
    if (tag_index < NavCostMapTagTraversalCostTable::MAX_TAGS) return true;
    WENDRAL_REPORT(condition, function);
    (void)condition, (void)function;
    return false;
}
} // namespace

namespace navtraverselogic_api {

NavCostMapTraverseLogicData *create(NavWorld *world, uint64_t user_value) {
    Ostra::Ptr<NavCostMapTraverseLogicData> data = new_traverse_logic_data(world, user_value);
    // The local pointer gives up its reference on return. With this extra one the count goes from
    // 2 back to 1, and that 1 belongs to the caller until destroy.
    if (data) data->AddRef(); // the caller's reference
    register_handle(data.Get(), HandleType::TraverseLogicData);
    return data.Get();
}

// Null is ignored. A count other than 1 means that something besides the caller, such as a running
// query, still holds the data; it then lives on without a handle.
void destroy(NavCostMapTraverseLogicData *data) {
    if (!data) return;
    release_handle(data);
    if (data->GetRefCount() != 1)
        WENDRAL_REPORT("Cast(traverseLogicUserData)->GetRefCount() == 1",
                       "wendral_plugin::navtraverselogic_api::destroy");
    data->Release();
}

void set_navtag_layer_cost_table(NavCostMapTraverseLogicData *data, Ostra::NavTagLayerCostTable *table) {
    if (!data->m_gameKitData) return;
    // As for a bot's table, the old table's handle is dealt with before the switch, which may end
    // the table.
    release_replaced_layer_table(data->m_gameKitData.Get(), table);
    data->m_gameKitData->SetLayerCostTable(table);
}

} // namespace navtraverselogic_api

namespace navtaglayercosttable_api {

Ostra::NavTagLayerCostTable *create() {
    auto *table = new Ostra::NavTagLayerCostTable();
    register_handle(table, HandleType::TagLayerCostTable);
    return table;
}

void destroy(Ostra::NavTagLayerCostTable *table) {
    release_handle(table); // a bot holding it gives it out again through its own lookup
    // Gives up the script's reference only; bots and traverse-logic data that use the table keep
    // it.
    if (table) table->Release();
}

void set_layer_cost_multiplier(Ostra::NavTagLayerCostTable *table, int32_t layer, float multiplier) {
    // The cast does not check the layer: -1 arrives as 4294967295. The same goes for allow_layer
    // and forbid_layer.
    table->SetLayerCostMultiplier(uint32_t(layer), multiplier);
}

void allow_layer(Ostra::NavTagLayerCostTable *table, int32_t layer) {
    table->AllowLayer(uint32_t(layer));
}

void forbid_layer(Ostra::NavTagLayerCostTable *table, int32_t layer) {
    table->ForbidLayer(uint32_t(layer));
}

} // namespace navtaglayercosttable_api

namespace navcostmap_api {

NavCostMap *create(NavWorld *world, uint32_t tag_index) {
    if (GUARD("create")) return nullptr;
    // Checked before anything is built, so a bad tag leaves no map in the database and no handle
    // behind.
    if (!valid_tag(tag_index, "tag_index < NavCostMapTagTraversalCostTable::MAX_TAGS",
                   "wendral_plugin::NavCostMap::NavCostMap"))
        return nullptr;
    auto *map = new NavCostMap(world, tag_index);
    if (map) map->BindToDatabase(world->world->GetDatabase(0));
    register_handle(map, HandleType::CostMap);
    return map;
}

void destroy(NavCostMap *map) {
    if (GUARD("destroy")) return;
    release_handle(map);
    // Done whoever else holds the map: even if it lives on, it is no longer in its database's list
    // of cost maps.
    map->UnbindFromDatabase();
    // Others may still hold it: they keep it alive, only this reference goes.
    if (map->GetRefCount() != 1)
        WENDRAL_REPORT("cost_map->GetRefCount() == 1", "wendral_plugin::navcostmap_api::destroy");
    map->Release();
}

void add_volume(NavCostMap *map, NavCostMapVolume *volume) {
    if (GUARD("add_volume")) return;
    map->add_volume(volume);
}

void remove_volume(NavCostMap *map, NavCostMapVolume *volume) {
    if (GUARD("remove_volume")) return;
    map->remove_volume(volume);
}

void recompute(NavCostMap *map) {
    if (GUARD("recompute")) return;
    map->recompute();
}

NavCostMapVolume *create_volume(int32_t kind, const float *data) {
    NavCostMapVolume *volume = CreateNavCostMapVolume(kind, data);
    // For an unknown kind the volume is null, and that null is what the caller gets.
    register_handle(volume, HandleType::CostMapVolume);
    return volume;
}

void destroy_volume(NavCostMapVolume *volume) {
    release_handle(volume);
    // Drops the script's reference; a cost map that holds one of its own keeps the volume.
    if (volume) volume->Release();
}

void set_volume_transform(NavCostMapVolume *volume, const float *matrix) {
    volume->set_transform(matrix);
}

void set_volume_scale(NavCostMapVolume *volume, const float *scale) {
    volume->set_scale(scale);
}

NavCostMapTagTraversalCostTable *create_tag_cost_table() {
    auto *table = new NavCostMapTagTraversalCostTable();
    register_handle(table, HandleType::TagCostTable);
    return table;
}

void destroy_tag_cost_table(NavCostMapTagTraversalCostTable *table) {
    release_handle(table);
    // Nothing counts the users of this table. Traverse-logic data knows it only by the address
    // passed as user_value, so bots and data created with that address must be gone first.
    delete table;
}

void set_cost(NavCostMapTagTraversalCostTable *table, uint32_t tag_index, float cost) {
    // A tag out of range leaves the table as it was.
    if (valid_tag(tag_index, "tag_index < MAX_TAGS",
                  "wendral_plugin::NavCostMapTagTraversalCostTable::set_cost"))
        table->set_cost(tag_index, cost);
}

const NavCostMapDebugTriangle *get_debug_triangle(NavCostMap *map, uint32_t *count) {
    *count = uint32_t(map->m_debugTriangles.GetSize());
    // Points into the map's own array, with no copy made: read it before the next recompute or
    // destroy of this map.
    return map->m_debugTriangles.GetData();
}

} // namespace navcostmap_api
} // namespace wendral_plugin
#undef GUARD
#undef WENDRAL_REPORT
