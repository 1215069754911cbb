// C API family 1: creating, updating and destroying the plug-in's worlds, loading nav data into
// them and drawing their databases. Main thread only; "guarded" functions are refused while the
// update thread runs (nav_c_api_guard.h). Positions are engine positions: three floats; a 4x4
// matrix is sixteen floats, row-major; colours are alpha, red, green, blue, 0 to 255.
#pragma once

#include <cstdint>

namespace Ostra {
class NavData;
class TagVolume;
} // namespace Ostra

namespace wendral_plugin {

struct NavWorld;

namespace navworld_api {

NavWorld *create(const float *matrix);
void destroy(NavWorld *world);
void update(NavWorld *world, float time_step);
int init_async_update(NavWorld *world);
void kick_async_update(NavWorld *world, float time_step);
void join_async_update(NavWorld *world);
void set_smartobject_cost_multiplier(NavWorld *world, int32_t id, float multiplier); // guarded
void unset_smartobject(NavWorld *world, int32_t id);                                 // guarded
void allow_smartobject(NavWorld *world, int32_t id);                                 // guarded
void forbid_smartobject(NavWorld *world, int32_t id);                                // guarded
void enable_crowd_dispersion(NavWorld *world);
// Guarded; null (or 0) while dispersion is not enabled.
void *register_tagvolume_for_crowd_dispersion(NavWorld *world, Ostra::TagVolume *volume, float a, int32_t b,
                                              float c);
int register_all_navgraphedges_for_crowd_dispersion(NavWorld *world, Ostra::NavData *navdata, int32_t a,
                                                    float b);
void init_visual_debug_server(NavWorld *world, int32_t port);
// Guarded. The loaded "navdata" resource of that name, in the world's database; null otherwise.
Ostra::NavData *add_navdata(NavWorld *world, const char *name);
bool remove_navdata(Ostra::NavData *navdata); // guarded; null allowed
void set_dynamicnavmesh_budget(NavWorld *world, float seconds);
void set_pathfinder_budget(NavWorld *world, float seconds);
void set_visual_debug_camera_transform(NavWorld *world, const float *position, const float *target,
                                       const float *up);
void debug_draw_callback_a(NavWorld *world, const char *list, const char *group, const float *from,
                           const float *to, const float *colour);
void debug_draw_callback_b(NavWorld *world, const char *list, const char *group, const char *text,
                           const float *position, const float *colour);
void build_database_visual_representation(NavWorld *world);
uint32_t database_tile_count(NavWorld *world);
uint32_t database_tile_triangle_count(NavWorld *world, uint32_t tile);
// Corners (three floats each) and colour; false, with nothing written, for an index out of range.
bool database_triangle(NavWorld *world, uint32_t tile, uint32_t triangle, float *a, float *b, float *c,
                       float *colour);

} // namespace navworld_api
} // namespace wendral_plugin
