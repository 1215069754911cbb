// The plug-in's C API: twelve families of plain functions, each a static table of 8-byte
// function pointers fetched by family id. Empty slots hold null; a table's address never
// changes, and fetching it refills it, so the fetch is its only initialisation.
#pragma once

#include "application/plugin/plugin_api.h"

#include <cstdint>

namespace Ostra {
class Bot;
class BoxObstacle;
class NavTagLayerCostTable;
class CylinderObstacle;
class NavData;
class QueryDynamicOutput;
class TagVolume;
} // namespace Ostra

namespace wendral_plugin {

struct NavWorld;
struct NavAStarQuery;
struct NavSmartObjectInterval;
class NavCostMapTraverseLogicData;
class NavCostMap;
class NavCostMapVolume;
struct NavCostMapDebugTriangle;
struct NavCostMapTagTraversalCostTable;
struct NavTagDescription;

enum NavCApiId : int {
    NAV_SYSTEM_API = 0,
    NAV_WORLD_API = 1,
    NAV_BOT_API = 2,
    NAV_SMARTOBJECT_INTERVAL_API = 3,
    NAV_TAGVOLUME_API = 4,
    NAV_OBSTACLE_API = 5,
    NAV_GRAPH_API = 6,
    NAV_QUERY_API = 7,
    NAV_GENERATION_API = 8, // development build only
    NAV_TRAVERSELOGIC_API = 9,
    NAV_TAGLAYER_COSTTABLE_API = 10,
    NAV_COSTMAP_API = 11,
    NAV_C_API_COUNT = 12
};

// Slots per family, by id. The release build's cost-map family lacks its last slot.
constexpr uint32_t NAV_C_API_SLOTS[NAV_C_API_COUNT] = {2, 25, 38, 6, 5, 16, 5, 20, 10, 4, 5,
#ifdef WENDRAL_DEV
                                                       13
#else
                                                       12
#endif
};

using NavFunction = void (*)();

// A family whose slots are filled where the family is built; until then its slots are null.
template <int Id> struct NavApiTable { NavFunction slots[NAV_C_API_SLOTS[Id]]; };

// Family 0: starts and stops the kit's base system.
struct NavSystemApi {
    // The second argument is not read (hooks pass ""). 1 when the base system runs.
    int (*init)(GetEngineApiFunction get_engine_api, const char *unused);
    void (*shutdown)();
};
static_assert(sizeof(NavSystemApi) == NAV_C_API_SLOTS[NAV_SYSTEM_API] * 8);

// Family 1 (navworld_api.h).
struct NavWorldApi {
    NavWorld *(*create)(const float *matrix);
    void (*destroy)(NavWorld *world);
    void (*update)(NavWorld *world, float time_step);
    int (*init_async_update)(NavWorld *world);
    void (*kick_async_update)(NavWorld *world, float time_step);
    void (*join_async_update)(NavWorld *world);
    void (*set_smartobject_cost_multiplier)(NavWorld *world, int32_t id, float multiplier);
    void (*unset_smartobject)(NavWorld *world, int32_t id);
    void (*allow_smartobject)(NavWorld *world, int32_t id);
    void (*forbid_smartobject)(NavWorld *world, int32_t id);
    void (*enable_crowd_dispersion)(NavWorld *world);
    void *(*register_tagvolume_for_crowd_dispersion)(NavWorld *world, Ostra::TagVolume *volume, float a,
                                                     int32_t b, float c);
    int (*register_all_navgraphedges_for_crowd_dispersion)(NavWorld *world, Ostra::NavData *navdata,
                                                           int32_t a, float b);
    void (*init_visual_debug_server)(NavWorld *world, int32_t port);
    Ostra::NavData *(*add_navdata)(NavWorld *world, const char *name);
    bool (*remove_navdata)(Ostra::NavData *navdata);
    void (*set_dynamicnavmesh_budget)(NavWorld *world, float seconds);
    void (*set_pathfinder_budget)(NavWorld *world, float seconds);
    void (*set_visual_debug_camera_transform)(NavWorld *world, const float *position, const float *target,
                                              const float *up);
    void (*debug_draw_callback_a)(NavWorld *world, const char *list, const char *group, const float *from,
                                  const float *to, const float *colour);
    void (*debug_draw_callback_b)(NavWorld *world, const char *list, const char *group, const char *text,
                                  const float *position, const float *colour);
    void (*build_database_visual_representation)(NavWorld *world);
    uint32_t (*database_tile_count)(NavWorld *world);
    uint32_t (*database_tile_triangle_count)(NavWorld *world, uint32_t tile);
    bool (*database_triangle)(NavWorld *world, uint32_t tile, uint32_t triangle, float *a, float *b, float *c,
                              float *colour);
};
static_assert(sizeof(NavWorldApi) == NAV_C_API_SLOTS[NAV_WORLD_API] * 8);

// Family 2 (navbot_api.h).
struct NavBotApi {
    Ostra::Bot *(*create)(NavWorld *world, float height, float radius, float max_speed, const float *position,
                          int32_t crowd_dispersion, uint64_t user_value);
    void (*destroy)(Ostra::Bot *bot);
    void (*update_position)(Ostra::Bot *bot, const float *position, float dt);
    void (*compute_new_path)(Ostra::Bot *bot, const float *destination);
    void (*velocity)(Ostra::Bot *bot, float *out);
    void (*output_velocity)(Ostra::Bot *bot, float *out);
    void (*compute_move_on_navmesh)(Ostra::Bot *bot, const float *velocity, float dt, float *out);
    void (*set_max_desired_linear_speed)(Ostra::Bot *bot, float speed);
    void (*set_use_channel)(Ostra::Bot *bot, bool use);
    void (*set_use_avoidance)(Ostra::Bot *bot, bool use);
    NavCostMapTraverseLogicData *(*traverse_logic_data)(Ostra::Bot *bot);
    Ostra::NavTagLayerCostTable *(*navtag_layer_cost_table)(Ostra::Bot *bot);
    void (*set_navtag_layer_cost_table)(Ostra::Bot *bot, Ostra::NavTagLayerCostTable *table);
    int32_t (*update_logic_for_crowd_dispersion)(Ostra::Bot *bot);
    void (*on_recompute_path_to_similar_destination_for_crowd_dispersion)(Ostra::Bot *bot);
    void (*on_compute_path_to_brand_new_destination_for_crowd_dispersion)(Ostra::Bot *bot);
    bool (*is_computing_new_path)(Ostra::Bot *bot);
    bool (*is_following_path)(Ostra::Bot *bot);
    bool (*is_path_recomputation_needed)(Ostra::Bot *bot);
    float (*get_remaining_distance_from_progress_to_end_of_path)(Ostra::Bot *bot);
    bool (*current_or_next_smartobject_interval)(Ostra::Bot *bot, NavSmartObjectInterval *interval,
                                                 float distance);
    bool (*enter_manual_control)(Ostra::Bot *bot, NavSmartObjectInterval *interval);
    bool (*exit_manual_control)(Ostra::Bot *bot);
    void (*debug_draw_callback_a)(Ostra::Bot *bot, const char *list, const char *group, const float *from,
                                  const float *to, const float *colour);
    void (*debug_draw_callback_b)(Ostra::Bot *bot, const char *list, const char *group, const char *text,
                                  const float *position, const float *colour);
    void (*set_avoidance_computer_configuration)(Ostra::Bot *bot, float h, float g, int32_t i);
    void (*set_avoidance_collider_collector_configuration)(Ostra::Bot *bot, float a, float b, int32_t i);
    void (*set_avoidance_behavior)(Ostra::Bot *bot, bool a, bool d, bool b, float c, float f, float e);
    void (*set_outside_navmesh_distance)(Ostra::Bot *bot, float from_distance, float to_distance);
    void (*set_propagation_box)(Ostra::Bot *bot, float extent);
    void (*set_channel_computer_configuration)(Ostra::Bot *bot, float a, float b, float c, float d, float e);
    void (*set_spline_trajectory_configuration)(Ostra::Bot *bot, bool flag, float a, float b, float r,
                                                float c, float d);
    bool (*move_on_spline)(Ostra::Bot *bot, float distance, float *position, float *direction);
    void (*clear_followed_path)(Ostra::Bot *bot);
    uint32_t (*get_path_nodes_count)(Ostra::Bot *bot);
    bool (*get_path_node_pos)(Ostra::Bot *bot, uint32_t node, float *out);
    uint32_t (*get_path_current_node_index)(Ostra::Bot *bot);
    void (*cancel_async_path_computation)(Ostra::Bot *bot);
};
static_assert(sizeof(NavBotApi) == NAV_C_API_SLOTS[NAV_BOT_API] * 8);

// Families 3 to 6 (nav_element_api.h); navtag records are NavTagData.
struct NavSmartObjectIntervalApi {
    NavSmartObjectInterval *(*create)(NavWorld *world);
    void (*destroy)(NavSmartObjectInterval *interval);
    bool (*entrance_position)(NavSmartObjectInterval *interval, float *position);
    bool (*exit_position)(NavSmartObjectInterval *interval, float *position);
    int32_t (*smartobject_id)(NavSmartObjectInterval *interval);
    bool (*can_traverse_smartobject)(NavSmartObjectInterval *interval);
};
static_assert(sizeof(NavSmartObjectIntervalApi) == NAV_C_API_SLOTS[NAV_SMARTOBJECT_INTERVAL_API] * 8);

struct NavTagVolumeApi {
    Ostra::TagVolume *(*create)(NavWorld *world, const float *points, uint32_t count, float bottom, float top,
                                const NavTagDescription *navtag);
    void (*destroy)(Ostra::TagVolume *volume);
    void (*add_to_world)(Ostra::TagVolume *volume);
    void (*remove_from_world)(Ostra::TagVolume *volume, NavWorld *unused);
    void (*navtag)(NavTagDescription *out, Ostra::TagVolume *volume);
};
static_assert(sizeof(NavTagVolumeApi) == NAV_C_API_SLOTS[NAV_TAGVOLUME_API] * 8);

struct NavObstacleApi {
    Ostra::BoxObstacle *(*create_box_obstacle)(NavWorld *world, const float *a, const float *b,
                                               const float *c, const NavTagDescription *navtag);
    void (*destroy_box_obstacle)(Ostra::BoxObstacle *box);
    void (*add_box_to_world)(Ostra::BoxObstacle *box);
    void (*remove_box_from_world)(Ostra::BoxObstacle *box, NavWorld *unused);
    void (*set_box_does_trigger_tagvolume)(Ostra::BoxObstacle *box, bool trigger);
    void (*set_box_rotation_mode_around_yaw_only)(Ostra::BoxObstacle *box, bool yaw_only);
    void (*set_box_transform)(Ostra::BoxObstacle *box, const float *matrix);
    void (*set_box_linear_velocity)(Ostra::BoxObstacle *box, const float *velocity);
    void (*set_box_angular_velocity)(Ostra::BoxObstacle *box, const float *velocity);
    Ostra::CylinderObstacle *(*create_cylinder_obstacle)(NavWorld *world, const float *position, float a,
                                                         float b, const NavTagDescription *navtag);
    void (*destroy_cylinder_obstacle)(Ostra::CylinderObstacle *cylinder);
    void (*add_cylinder_to_world)(Ostra::CylinderObstacle *cylinder);
    void (*remove_cylinder_from_world)(Ostra::CylinderObstacle *cylinder, NavWorld *unused);
    void (*set_cylinder_does_trigger_tagvolume)(Ostra::CylinderObstacle *cylinder, bool trigger);
    void (*set_cylinder_position)(Ostra::CylinderObstacle *cylinder, const float *position);
    void (*set_cylinder_velocity)(Ostra::CylinderObstacle *cylinder, const float *velocity);
};
static_assert(sizeof(NavObstacleApi) == NAV_C_API_SLOTS[NAV_OBSTACLE_API] * 8);

struct NavGraphApi {
    Ostra::NavData *(*create)(NavWorld *world, bool bidirectional, const float *points, uint32_t count,
                              const NavTagDescription *navtag);
    void (*destroy)(Ostra::NavData *graph);
    bool (*add_to_database)(Ostra::NavData *graph);
    bool (*remove_from_database)(Ostra::NavData *graph, void *unused);
    bool (*is_in_database)(Ostra::NavData *graph);
};
static_assert(sizeof(NavGraphApi) == NAV_C_API_SLOTS[NAV_GRAPH_API] * 8);

// Family 7 (navquery_api.h).
struct NavQueryApi {
    void (*destroy_query_dynamic_output)(Ostra::QueryDynamicOutput *output);
    uint32_t (*nav_tag_volume_count)(Ostra::QueryDynamicOutput *output);
    Ostra::TagVolume *(*nav_tag_volume)(Ostra::QueryDynamicOutput *output, uint32_t index);
    Ostra::QueryDynamicOutput *(*tag_volumes_from_position)(NavWorld *world, const float *position, float a,
                                                            float b);
    void (*move_on_navmesh)(NavWorld *world, const float *position, const float *velocity, float dt,
                            NavCostMapTraverseLogicData *data, float *out);
    bool (*raycango)(NavWorld *world, const float *start, const float *end,
                     NavCostMapTraverseLogicData *data);
    bool (*raycast)(NavWorld *world, const float *start, const float *end, NavCostMapTraverseLogicData *data,
                    float *out);
    bool (*triangle_from_pos)(NavWorld *world, const float *position, float above, float below,
                              float *altitude, float *a, float *b, float *c);
    bool (*inside_pos_from_outside_pos)(NavWorld *world, const float *position, float a, float b, float c,
                                        float d, NavCostMapTraverseLogicData *data, float *out);
    NavAStarQuery *(*create_astar)();
    void (*destroy_astar)(NavAStarQuery *query);
    void (*launch_astar)(NavAStarQuery *query, NavWorld *world, const float *start, const float *destination,
                         NavCostMapTraverseLogicData *data);
    void (*launch_astar_with_propagation_box)(NavAStarQuery *query, NavWorld *world, const float *start,
                                              const float *destination, float extent,
                                              NavCostMapTraverseLogicData *data);
    void (*cancel_astar)(NavAStarQuery *query);
    bool (*astar_processing_finished)(NavAStarQuery *query);
    bool (*astar_path_found)(NavAStarQuery *query);
    float (*astar_path_cost)(NavAStarQuery *query);
    float (*astar_path_distance)(NavAStarQuery *query);
    uint32_t (*astar_node_count)(NavAStarQuery *query);
    bool (*astar_node_at_index)(NavAStarQuery *query, uint32_t index, float *out);
};
static_assert(sizeof(NavQueryApi) == NAV_C_API_SLOTS[NAV_QUERY_API] * 8);
// Family 8 (nav_generation.h): development build with the generator; without it the slots stay null.
class NavGeneration;
struct NavGenerationApi {
    NavGeneration *(*create)();
    void (*destroy)(NavGeneration *generation);
    void (*set_current_navtag)(NavGeneration *generation, const NavTagDescription *navtag);
    void (*reset_current_navtag)(NavGeneration *generation);
    void (*push_meshes_fromunit)(NavGeneration *generation, void *unit, bool physics, bool render);
    void (*push_seed_point)(NavGeneration *generation, const float *point);
    void (*begin_push_triangle)(NavGeneration *generation);
    void (*push_triangle)(NavGeneration *generation, const float *a, const float *b, const float *c);
    void (*push_tagvolume_fromvolume)(NavGeneration *generation, const float *points, uint32_t count,
                                      float bottom, float top, const NavTagDescription *navtag);
    bool (*generate)(NavGeneration *generation, const char *base, const char *relative, const char *sector,
                     int32_t database, float radius, float height, float slope, float step, float surface,
                     float accuracy, float precision, float cell, float sampling, bool unused);
};
static_assert(sizeof(NavGenerationApi) == NAV_C_API_SLOTS[NAV_GENERATION_API] * 8);

// Families 9 to 11 (navcostmap_api.h).
struct NavTraverseLogicApi {
    NavCostMapTraverseLogicData *(*create)(NavWorld *world, uint64_t user_value);
    void (*destroy)(NavCostMapTraverseLogicData *data);
    NavFunction empty; // stays null
    void (*set_navtag_layer_cost_table)(NavCostMapTraverseLogicData *data,
                                        Ostra::NavTagLayerCostTable *table);
};
static_assert(sizeof(NavTraverseLogicApi) == NAV_C_API_SLOTS[NAV_TRAVERSELOGIC_API] * 8);

struct NavTagLayerCostTableApi {
    Ostra::NavTagLayerCostTable *(*create)();
    void (*destroy)(Ostra::NavTagLayerCostTable *table);
    void (*set_layer_cost_multiplier)(Ostra::NavTagLayerCostTable *table, int32_t layer, float multiplier);
    void (*allow_layer)(Ostra::NavTagLayerCostTable *table, int32_t layer);
    void (*forbid_layer)(Ostra::NavTagLayerCostTable *table, int32_t layer);
};
static_assert(sizeof(NavTagLayerCostTableApi) == NAV_C_API_SLOTS[NAV_TAGLAYER_COSTTABLE_API] * 8);

struct NavCostMapApi {
    NavCostMap *(*create)(NavWorld *world, uint32_t tag_index);
    void (*destroy)(NavCostMap *map);
    void (*add_volume)(NavCostMap *map, NavCostMapVolume *volume);
    void (*remove_volume)(NavCostMap *map, NavCostMapVolume *volume);
    void (*recompute)(NavCostMap *map);
    NavCostMapVolume *(*create_volume)(int32_t kind, const float *data);
    void (*destroy_volume)(NavCostMapVolume *volume);
    void (*set_volume_transform)(NavCostMapVolume *volume, const float *matrix);
    void (*set_volume_scale)(NavCostMapVolume *volume, const float *scale);
    NavCostMapTagTraversalCostTable *(*create_tag_cost_table)();
    void (*destroy_tag_cost_table)(NavCostMapTagTraversalCostTable *table);
    void (*set_cost)(NavCostMapTagTraversalCostTable *table, uint32_t tag_index, float cost);
#ifdef WENDRAL_DEV
    const NavCostMapDebugTriangle *(*get_debug_triangle)(NavCostMap *map, uint32_t *count);
#endif
};
static_assert(sizeof(NavCostMapApi) == NAV_C_API_SLOTS[NAV_COSTMAP_API] * 8);

// Fills the family's table and returns it; null for an id outside 0 to 11, and for the generation
// family in the release build.
void *get_c_api_table(int id);

} // namespace wendral_plugin
