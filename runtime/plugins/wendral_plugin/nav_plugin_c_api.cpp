/*
 * Gives callers the plug-in's C API as tables of function pointers, one static table per family,
 * chosen by a numeric id. A request fills the family's table and returns its address as an untyped
 * pointer, which the caller must cast to the struct that belongs to that id. Most tables are
 * filled by position, so the order of the names in each list has to follow the member order of the
 * struct in the C API header. Filling again writes the same pointers, so repeated requests are
 * harmless.
 */
#include "nav_plugin_c_api.h"

#include "nav_element_api.h"
#include "navbot_api.h"
#include "navcostmap_api.h"
#include "navquery_api.h"
#include "navsystem_api.h"
#include "navworld_api.h"
#ifdef WENDRAL_PLUGIN_GENERATION
#include "nav_generation.h"
#endif

namespace wendral_plugin {

namespace {
// Static storage keeps the returned addresses valid for as long as the plug-in is loaded, and
// callers share one table per family. It also starts the tables zeroed, so a member that is never
// assigned reads as null.
NavSystemApi navsystem_table;
NavWorldApi navworld_table;
NavBotApi navbot_table;
NavSmartObjectIntervalApi navsmartobjectinterval_table;
NavTagVolumeApi navtagvolume_table;
NavObstacleApi navobstacle_table;
NavGraphApi navgraph_table;
NavQueryApi navquery_table;
#ifdef WENDRAL_DEV
// Declared for development builds even when the generator is not compiled in, because the id is
// still answered there.
NavGenerationApi navgeneration_table;
#endif
NavTraverseLogicApi navtraverselogic_table;
NavTagLayerCostTableApi navtaglayercosttable_table;
NavCostMapApi navcostmap_table;
} // namespace

// The tables are written without a lock, in keeping with the API's main-thread rule. The id is the
// only thing that tells the caller which struct lies behind the pointer; a cast to another
// family's struct would compile and call the wrong functions.
void *get_c_api_table(int id) {
    switch (id) {
    case NAV_SYSTEM_API:
        // Filled by member name, so the order of these two lines does not matter, and any other
        // member would keep its zero value.
        navsystem_table.init = navsystem_api::init;
        navsystem_table.shutdown = navsystem_api::shutdown;
        return &navsystem_table;
    // The braces give each case its own scope for the short namespace alias. Without them, reusing
    // a letter such as t or g for another namespace further down would not compile.
    case NAV_WORLD_API: {
        namespace w = navworld_api;
        // Each name lands in the member at the same position. The compiler rejects an entry whose
        // function type differs from the member's, but not two swapped entries of the same type.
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
    case NAV_BOT_API: {
        namespace b = navbot_api;
        // A list shorter than the struct still compiles, and the members left over become null. A
        // member added to NavBotApi therefore needs its function here at the same place, and one
        // inserted in the middle shifts all entries after it.
        navbot_table = {b::create,
                        b::destroy,
                        b::update_position,
                        b::compute_new_path,
                        b::velocity,
                        b::output_velocity,
                        b::compute_move_on_navmesh,
                        b::set_max_desired_linear_speed,
                        b::set_use_channel,
                        b::set_use_avoidance,
                        b::traverse_logic_data,
                        b::navtag_layer_cost_table,
                        b::set_navtag_layer_cost_table,
                        b::update_logic_for_crowd_dispersion,
                        b::on_recompute_path_to_similar_destination_for_crowd_dispersion,
                        b::on_compute_path_to_brand_new_destination_for_crowd_dispersion,
                        b::is_computing_new_path,
                        b::is_following_path,
                        b::is_path_recomputation_needed,
                        b::get_remaining_distance_from_progress_to_end_of_path,
                        b::current_or_next_smartobject_interval,
                        b::enter_manual_control,
                        b::exit_manual_control,
                        b::debug_draw_callback_a,
                        b::debug_draw_callback_b,
                        b::set_avoidance_computer_configuration,
                        b::set_avoidance_collider_collector_configuration,
                        b::set_avoidance_behavior,
                        b::set_outside_navmesh_distance,
                        b::set_propagation_box,
                        b::set_channel_computer_configuration,
                        b::set_spline_trajectory_configuration,
                        b::move_on_spline,
                        b::clear_followed_path,
                        b::get_path_nodes_count,
                        b::get_path_node_pos,
                        b::get_path_current_node_index,
                        b::cancel_async_path_computation};
        return &navbot_table;
    }
    case NAV_SMARTOBJECT_INTERVAL_API: {
        namespace i = navsmartobjectinterval_api;
        // The entries are the functions themselves, with no wrapper that tests arguments, so a
        // null handle passed through the table reaches them as it is. The entrance and exit
        // functions share one type, so exchanging them would go unnoticed by the compiler.
        navsmartobjectinterval_table = {i::create,        i::destroy,        i::entrance_position,
                                        i::exit_position, i::smartobject_id, i::can_traverse_smartobject};
        return &navsmartobjectinterval_table;
    }
    case NAV_TAGVOLUME_API: {
        namespace t = navtagvolume_api;
        // Nothing here looks at whether the update thread is running. The refusal promised for
        // guarded functions has to come from the functions behind the pointers.
        navtagvolume_table = {t::create, t::destroy, t::add_to_world, t::remove_from_world, t::navtag};
        return &navtagvolume_table;
    }
    case NAV_OBSTACLE_API: {
        namespace o = navobstacle_api;
        // The box entries come first and the cylinder entries after them, with different handle
        // types, so an entry moved from one group to the other is mostly caught by the compiler.
        // Within a group it is not: destroy and add take the same single argument and both return
        // nothing.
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
        // add_to_database and is_in_database have the same signature. Swapped, they would still
        // compile, and a mere question would then change the database.
        navgraph_table = {g::create, g::destroy, g::add_to_database, g::remove_from_database,
                          g::is_in_database};
        return &navgraph_table;
    }
    case NAV_QUERY_API: {
        namespace q = navquery_api;
        navquery_table = {q::destroy_query_dynamic_output,
                          q::nav_tag_volume_count,
                          q::nav_tag_volume,
                          q::tag_volumes_from_position,
                          q::move_on_navmesh,
                          q::raycango,
                          q::raycast,
                          q::triangle_from_pos,
                          q::inside_pos_from_outside_pos,
                          q::create_astar,
                          q::destroy_astar,
                          q::launch_astar,
                          q::launch_astar_with_propagation_box,
                          q::cancel_astar,
                          q::astar_processing_finished,
                          q::astar_path_found,
                          q::astar_path_cost,
                          q::astar_path_distance,
                          q::astar_node_count,
                          q::astar_node_at_index};
        return &navquery_table;
    }
#ifdef WENDRAL_DEV
    // In a development build without the generator, the inner block vanishes and the table is
    // returned with null entries. A non-null table is thus no proof that the family works; the
    // caller has to test an entry before calling it. In other builds the whole case is absent and
    // the id gets a null table.
    case NAV_GENERATION_API: {
#ifdef WENDRAL_PLUGIN_GENERATION
        namespace g = navgeneration_api;
        // These push functions and generate work on the object that create returns, so a caller
        // needs that entry first; given a null object they do nothing or return false.
        navgeneration_table = {g::create,
                               g::destroy,
                               g::set_current_navtag,
                               g::reset_current_navtag,
                               g::push_meshes_fromunit,
                               g::push_seed_point,
                               g::begin_push_triangle,
                               g::push_triangle,
                               g::push_tagvolume_fromvolume,
                               g::generate};
#endif
        return &navgeneration_table;
    }
#endif
    case NAV_TRAVERSELOGIC_API: {
        namespace t = navtraverselogic_api;
        // The third member is deliberately left null, and the placeholder keeps the cost-table
        // setter in fourth place. Dropping it would move the setter one member forward. Callers
        // must test the third entry before using it.
        navtraverselogic_table = {t::create, t::destroy, nullptr, t::set_navtag_layer_cost_table};
        return &navtraverselogic_table;
    }
    case NAV_TAGLAYER_COSTTABLE_API: {
        namespace t = navtaglayercosttable_api;
        navtaglayercosttable_table = {t::create, t::destroy, t::set_layer_cost_multiplier, t::allow_layer,
                                      t::forbid_layer};
        return &navtaglayercosttable_table;
    }
    case NAV_COSTMAP_API: {
        namespace c = navcostmap_api;
        // The debug entry exists only in development builds. Being last, it leaves the positions
        // before it the same in both builds, and the comma left after set_cost is legal in an
        // initializer list.
        navcostmap_table = {c::create,
                            c::destroy,
                            c::add_volume,
                            c::remove_volume,
                            c::recompute,
                            c::create_volume,
                            c::destroy_volume,
                            c::set_volume_transform,
                            c::set_volume_scale,
                            c::create_tag_cost_table,
                            c::destroy_tag_cost_table,
                            c::set_cost,
#ifdef WENDRAL_DEV
                            c::get_debug_triangle
#endif
        };
        return &navcostmap_table;
    }
    default:
        // Null means the id is not served by this build, so the caller has to test the result
        // before casting and using it.
        return nullptr;
    }
}

} // namespace wendral_plugin
