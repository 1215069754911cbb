// C API families 9 to 11: traverse-logic data for queries, layer cost tables, and cost maps with
// their volumes and tag cost tables. Cost-map volumes are in navigation coordinates. "Guarded"
// functions are refused while the update thread runs (nav_c_api_guard.h).
#pragma once

#include "wendralgamekit/gamekitnavtaglayercosttable.h"
#include "wendralruntime/plugin/navcostmap.h"
#include "wendralruntime/plugin/navcostmaptagtraversalcosttable.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"

#include <cstdint>

namespace wendral_plugin {

struct NavWorld;

namespace navtraverselogic_api {
// On the world's smart-object cost table; `user_value` is a tag cost table's address, or 0.
NavCostMapTraverseLogicData *create(NavWorld *world, uint64_t user_value);
// Reported (development build) when others still hold it; the caller's reference goes either way.
void destroy(NavCostMapTraverseLogicData *data);
void set_navtag_layer_cost_table(NavCostMapTraverseLogicData *data, Ostra::NavTagLayerCostTable *table);
} // namespace navtraverselogic_api

namespace navtaglayercosttable_api {
Ostra::NavTagLayerCostTable *create();
void destroy(Ostra::NavTagLayerCostTable *table);
void set_layer_cost_multiplier(Ostra::NavTagLayerCostTable *table, int32_t layer, float multiplier);
void allow_layer(Ostra::NavTagLayerCostTable *table, int32_t layer);
void forbid_layer(Ostra::NavTagLayerCostTable *table, int32_t layer);
} // namespace navtaglayercosttable_api

namespace navcostmap_api {
// Guarded. In the world's first database's list of cost maps; null for a tag of 16 or more.
NavCostMap *create(NavWorld *world, uint32_t tag_index);
// Guarded. Out of its database's list; reported (development build) when others still hold it.
void destroy(NavCostMap *map);
void add_volume(NavCostMap *map, NavCostMapVolume *volume);    // guarded
void remove_volume(NavCostMap *map, NavCostMapVolume *volume); // guarded
void recompute(NavCostMap *map);                               // guarded
// Kind 0 (sphere): centre and radius; kind 1 (box): a row-major 4x4 matrix and the scale. Null for
// any other kind.
NavCostMapVolume *create_volume(int32_t kind, const float *data);
void destroy_volume(NavCostMapVolume *volume); // null allowed
void set_volume_transform(NavCostMapVolume *volume, const float *matrix);
void set_volume_scale(NavCostMapVolume *volume, const float *scale);
NavCostMapTagTraversalCostTable *create_tag_cost_table();
void destroy_tag_cost_table(NavCostMapTagTraversalCostTable *table);
// A tag of 16 or more is reported (development build) and ignored.
void set_cost(NavCostMapTagTraversalCostTable *table, uint32_t tag_index, float cost);
// Development build: the triangles the last recompute marked, read in place.
const NavCostMapDebugTriangle *get_debug_triangle(NavCostMap *map, uint32_t *count);
} // namespace navcostmap_api

} // namespace wendral_plugin
