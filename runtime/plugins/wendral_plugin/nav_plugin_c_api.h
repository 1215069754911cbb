// The plug-in's C API: twelve families of plain functions, each a static table of 8-byte
// function pointers fetched by family id. Empty slots hold null; a table's address never
// changes, and fetching it refills it, so the fetch is its only initialisation.
#pragma once

#include "application/plugin/plugin_api.h"

#include <cstdint>

namespace Ostra {
class BoxObstacle;
class CylinderObstacle;
class NavData;
class TagVolume;
} // namespace Ostra

namespace wendral_plugin {

struct NavWorld;
struct NavSmartObjectInterval;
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

using NavBotApi = NavApiTable<NAV_BOT_API>;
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
using NavQueryApi = NavApiTable<NAV_QUERY_API>;
using NavGenerationApi = NavApiTable<NAV_GENERATION_API>;
using NavTraverseLogicApi = NavApiTable<NAV_TRAVERSELOGIC_API>; // slot 2 stays empty
using NavTagLayerCostTableApi = NavApiTable<NAV_TAGLAYER_COSTTABLE_API>;
using NavCostMapApi = NavApiTable<NAV_COSTMAP_API>;

// Fills the family's table and returns it; null for an id outside 0 to 11, and for the generation
// family in the release build.
void *get_c_api_table(int id);

} // namespace wendral_plugin
