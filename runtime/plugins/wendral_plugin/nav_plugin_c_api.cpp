#include "nav_plugin_c_api.h"

#include "nav_element_api.h"
#include "navsystem_api.h"
#include "navworld_api.h"

namespace wendral_plugin {

namespace {
NavSystemApi navsystem_table;
NavWorldApi navworld_table;
NavBotApi navbot_table;
NavSmartObjectIntervalApi navsmartobjectinterval_table;
NavTagVolumeApi navtagvolume_table;
NavObstacleApi navobstacle_table;
NavGraphApi navgraph_table;
NavQueryApi navquery_table;
#ifdef WENDRAL_DEV
NavGenerationApi navgeneration_table;
#endif
NavTraverseLogicApi navtraverselogic_table;
NavTagLayerCostTableApi navtaglayercosttable_table;
NavCostMapApi navcostmap_table;
} // namespace

void *get_c_api_table(int id) {
    switch (id) {
    case NAV_SYSTEM_API:
        navsystem_table.init = navsystem_api::init;
        navsystem_table.shutdown = navsystem_api::shutdown;
        return &navsystem_table;
    case NAV_WORLD_API: {
        namespace w = navworld_api;
        navworld_table = {w::create,
                          w::destroy,
                          w::update,
                          w::init_async_update,
                          w::kick_async_update,
                          w::join_async_update,
                          w::set_smartobject_cost_multiplier,
                          w::unset_smartobject,
                          w::allow_smartobject,
                          w::forbid_smartobject,
                          w::enable_crowd_dispersion,
                          w::register_tagvolume_for_crowd_dispersion,
                          w::register_all_navgraphedges_for_crowd_dispersion,
                          w::init_visual_debug_server,
                          w::add_navdata,
                          w::remove_navdata,
                          w::set_dynamicnavmesh_budget,
                          w::set_pathfinder_budget,
                          w::set_visual_debug_camera_transform,
                          w::debug_draw_callback_a,
                          w::debug_draw_callback_b,
                          w::build_database_visual_representation,
                          w::database_tile_count,
                          w::database_tile_triangle_count,
                          w::database_triangle};
        return &navworld_table;
    }
    case NAV_BOT_API:
        return &navbot_table;
    case NAV_SMARTOBJECT_INTERVAL_API: {
        namespace i = navsmartobjectinterval_api;
        navsmartobjectinterval_table = {i::create,        i::destroy,        i::entrance_position,
                                        i::exit_position, i::smartobject_id, i::can_traverse_smartobject};
        return &navsmartobjectinterval_table;
    }
    case NAV_TAGVOLUME_API: {
        namespace t = navtagvolume_api;
        navtagvolume_table = {t::create, t::destroy, t::add_to_world, t::remove_from_world, t::navtag};
        return &navtagvolume_table;
    }
    case NAV_OBSTACLE_API: {
        namespace o = navobstacle_api;
        navobstacle_table = {o::create_box_obstacle,
                             o::destroy_box_obstacle,
                             o::add_box_to_world,
                             o::remove_box_from_world,
                             o::set_box_does_trigger_tagvolume,
                             o::set_box_rotation_mode_around_yaw_only,
                             o::set_box_transform,
                             o::set_box_linear_velocity,
                             o::set_box_angular_velocity,
                             o::create_cylinder_obstacle,
                             o::destroy_cylinder_obstacle,
                             o::add_cylinder_to_world,
                             o::remove_cylinder_from_world,
                             o::set_cylinder_does_trigger_tagvolume,
                             o::set_cylinder_position,
                             o::set_cylinder_velocity};
        return &navobstacle_table;
    }
    case NAV_GRAPH_API: {
        namespace g = navgraph_api;
        navgraph_table = {g::create, g::destroy, g::add_to_database, g::remove_from_database,
                          g::is_in_database};
        return &navgraph_table;
    }
    case NAV_QUERY_API:
        return &navquery_table;
#ifdef WENDRAL_DEV
    case NAV_GENERATION_API:
        return &navgeneration_table;
#endif
    case NAV_TRAVERSELOGIC_API:
        return &navtraverselogic_table;
    case NAV_TAGLAYER_COSTTABLE_API:
        return &navtaglayercosttable_table;
    case NAV_COSTMAP_API:
        return &navcostmap_table;
    default:
        return nullptr;
    }
}

} // namespace wendral_plugin
