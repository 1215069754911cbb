// C API family 7: one-shot queries on a world's first database, run on the calling thread, and A*
// path queries that the world's update runs from its queue 0. Positions are engine values of
// three floats. Traverse-logic data may be null: every triangle then passes. "Guarded" functions
// are refused while the update thread runs (nav_c_api_guard.h).
#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/plugin/transform3x4.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cstdint>

namespace Ostra {
class TagVolume;
}

namespace wendral_plugin {

struct NavWorld;

using NavCostMapAStarQuery = Ostra::AStarQuery<NavCostMapTraverseLogic>;

// An A* handle: the counted kit query, and the placement of the world it was last launched in,
// which turns its path back into engine coordinates.
struct NavAStarQuery : Ostra::HeapAllocated {
    Ostra::Ptr<NavCostMapAStarQuery> query;
    Transform3x4 to_engine;
};

namespace navquery_api {

// Drops one count (null allowed); the last frees the output.
void destroy_query_dynamic_output(Ostra::QueryDynamicOutput *output);
uint32_t nav_tag_volume_count(Ostra::QueryDynamicOutput *output); // 0 for null
// Null at or past the count.
Ostra::TagVolume *nav_tag_volume(Ostra::QueryDynamicOutput *output, uint32_t index);
// Guarded. An output holding at least one volume, with a count for the caller; else null.
Ostra::QueryDynamicOutput *tag_volumes_from_position(NavWorld *world, const float *position, float unused_a,
                                                     float unused_b);
// Guarded. Where a move by velocity * dt from the position gets. Non-finite input gives the
// position back (reported in the development build).
void move_on_navmesh(NavWorld *world, const float *position, const float *velocity, float dt,
                     NavCostMapTraverseLogicData *data, float *out);
// Guarded. True only when the ray can go all the way.
bool raycango(NavWorld *world, const float *start, const float *end, NavCostMapTraverseLogicData *data);
// Guarded. Writes where the ray stopped (the start when it never ran); true when it reached its end.
bool raycast(NavWorld *world, const float *start, const float *end, NavCostMapTraverseLogicData *data,
             float *out);
// Guarded. With a triangle: the altitude there and its three corners; nothing written otherwise.
bool triangle_from_pos(NavWorld *world, const float *position, float above, float below, float *altitude,
                       float *a, float *b, float *c);
// Guarded. Ranges above and below are a and b, the horizontal tolerance |c|, the distance inside |d|.
bool inside_pos_from_outside_pos(NavWorld *world, const float *position, float a, float b, float c, float d,
                                 NavCostMapTraverseLogicData *data, float *out);

NavAStarQuery *create_astar();
void destroy_astar(NavAStarQuery *query); // guarded; cancels it first when queued
// Guarded. Into the world's queue 0; a query still queued is left alone (the kit warns).
void launch_astar(NavAStarQuery *query, NavWorld *world, const float *start, const float *destination,
                  NavCostMapTraverseLogicData *data);
// As launch_astar with a propagation box; a null query is reported and not launched.
void launch_astar_with_propagation_box(NavAStarQuery *query, NavWorld *world, const float *start,
                                       const float *destination, float extent,
                                       NavCostMapTraverseLogicData *data);
void cancel_astar(NavAStarQuery *query);
// Done: out of its queue and processed to its end.
bool astar_processing_finished(NavAStarQuery *query);
bool astar_path_found(NavAStarQuery *query);
// 0 unless a path was found.
float astar_path_cost(NavAStarQuery *query);
float astar_path_distance(NavAStarQuery *query);
uint32_t astar_node_count(NavAStarQuery *query);
// False, with nothing written, without a path or at or past the count.
bool astar_node_at_index(NavAStarQuery *query, uint32_t index, float *out);

} // namespace navquery_api
} // namespace wendral_plugin
