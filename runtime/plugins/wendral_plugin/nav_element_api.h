// C API families 3 to 6: the smart-object interval a bot is about to cross, tag volumes,
// box and cylinder obstacles, and small navigation graphs, all made for one plug-in world.
// Positions are engine positions (three floats); navtag records may be null. Main thread only;
// "guarded" functions are refused while the update thread runs. No handle is tested for null:
// the script layer does that.
#pragma once

#include "nav_plugin_c_api.h"
#include "nav_tag_data.h"

#include "wendralgamekit/gamekitsmartobjectinterval.h"
#include "wendralruntime/base/refcount.h"

#include <cstdint>

namespace wendral_plugin {

// What a bot is about to cross, filled by the bot family: the game kit's record (positions in
// navigation coordinates), then the world it was made for.
struct NavSmartObjectInterval : Ostra::HeapAllocated {
    Ostra::SmartObjectInterval interval;
    NavWorld *world = nullptr;
};
static_assert(sizeof(NavSmartObjectInterval) == 64);

namespace navsmartobjectinterval_api {
NavSmartObjectInterval *create(NavWorld *world);
void destroy(NavSmartObjectInterval *interval);
bool entrance_position(NavSmartObjectInterval *interval, float *position);
bool exit_position(NavSmartObjectInterval *interval, float *position);
int32_t smartobject_id(NavSmartObjectInterval *interval);
bool can_traverse_smartobject(NavSmartObjectInterval *interval);
} // namespace navsmartobjectinterval_api

namespace navtagvolume_api {
// points: count engine positions; the altitudes are engine heights.
Ostra::TagVolume *create(NavWorld *world, const float *points, uint32_t count, float bottom, float top,
                         const NavTagData *navtag);
void destroy(Ostra::TagVolume *volume);                       // guarded
void add_to_world(Ostra::TagVolume *volume);                  // guarded
void remove_from_world(Ostra::TagVolume *volume, NavWorld *); // guarded
void navtag(NavTagData *out, Ostra::TagVolume *volume);
} // namespace navtagvolume_api

namespace navobstacle_api {
Ostra::BoxObstacle *create_box_obstacle(NavWorld *world, const float *a, const float *b, const float *c,
                                        const NavTagData *navtag);
void destroy_box_obstacle(Ostra::BoxObstacle *box);              // guarded
void add_box_to_world(Ostra::BoxObstacle *box);                  // guarded
void remove_box_from_world(Ostra::BoxObstacle *box, NavWorld *); // guarded
void set_box_does_trigger_tagvolume(Ostra::BoxObstacle *box, bool trigger);
void set_box_rotation_mode_around_yaw_only(Ostra::BoxObstacle *box, bool yaw_only);
void set_box_transform(Ostra::BoxObstacle *box, const float *matrix);
void set_box_linear_velocity(Ostra::BoxObstacle *box, const float *velocity);
void set_box_angular_velocity(Ostra::BoxObstacle *box, const float *velocity);
Ostra::CylinderObstacle *create_cylinder_obstacle(NavWorld *world, const float *position, float a, float b,
                                                  const NavTagData *navtag);
void destroy_cylinder_obstacle(Ostra::CylinderObstacle *cylinder);              // guarded
void add_cylinder_to_world(Ostra::CylinderObstacle *cylinder);                  // guarded
void remove_cylinder_from_world(Ostra::CylinderObstacle *cylinder, NavWorld *); // guarded
void set_cylinder_does_trigger_tagvolume(Ostra::CylinderObstacle *cylinder, bool trigger);
void set_cylinder_position(Ostra::CylinderObstacle *cylinder, const float *position);
void set_cylinder_velocity(Ostra::CylinderObstacle *cylinder, const float *velocity);
} // namespace navobstacle_api

namespace navgraph_api {
// Guarded. A nav data holding one graph through the points, not yet in the database.
Ostra::NavData *create(NavWorld *world, bool bidirectional, const float *points, uint32_t count,
                       const NavTagData *navtag);
void destroy(Ostra::NavData *graph);                      // guarded
bool add_to_database(Ostra::NavData *graph);              // guarded
bool remove_from_database(Ostra::NavData *graph, void *); // guarded
bool is_in_database(Ostra::NavData *graph);
} // namespace navgraph_api

} // namespace wendral_plugin
