/*
 * Answers navigation queries for engine callers in two ways. The one-shot functions check the
 * guard and the handles, turn engine positions into navigation coordinates, run the query at once
 * and turn any resulting positions back. A* queries live in a handle instead: launch fills and
 * queues one, the world's update runs it, and the path accessors yield something only once done()
 * holds. The handle keeps the placement of the world it was launched in, so reading its nodes
 * needs no world.
 */
#include "navquery_api.h"

#include "handle_registry.h"
#include "nav_c_api_guard.h"
#include "nav_world.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/tagvolumesfromposquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>

namespace wendral_plugin::navquery_api {

namespace {
// The prefix is joined to the name at compile time, so the name must be a string literal. The
// macro is used as a condition that is true when the call is refused.
#define GUARD(name) WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::navquery_api::" name)

#ifdef WENDRAL_DEV
const char *const QUERY_SOURCE = "runtime/plugins/wendral_plugin/nav_plugin_c_api";
#define REPORT(condition, function, ...)                                                                     \
    report_assert(condition, format_assert_message(__VA_ARGS__), QUERY_SOURCE, __LINE__, function)
#else
// The release build drops the arguments without evaluating them, so they must have no side effects
// that the code relies on.
#define REPORT(condition, function, ...) ((void)0)
#endif

// Scripts and the engine queue their A* queries on the world's first queue.
constexpr Ostra::u32 ASTAR_QUEUE = 0;

// Below either, a move is no move.
constexpr float MIN_TIME_STEP = 0.001f;
// Compared with the horizontal length of a step, in navigation coordinates.
constexpr float MIN_DISTANCE = 0.001f;

// The engine's extensions hand these queries what a script gave them: a world or traverse logic
// the registry does not hold as live is a failed query, never followed.
bool live(const NavWorld *world, const NavCostMapTraverseLogicData *data = nullptr) {
    // Filled in by handle_state. The type is compared only after the state has proved Live, and a
    // live handle of another type fails as well. Null traverse logic passes, since it is optional.
    HandleType type;
    if (handle_state(world, type) != HandleState::Live || type != HandleType::World) return false;
    return !data || (handle_state(data, type) == HandleState::Live && type == HandleType::TraverseLogicData);
}

// Every query here runs on database 0, the same one that nav data is added to.
Ostra::Database *database(NavWorld *world) {
    return world->world->GetDatabase(0);
}

Ostra::Vec3f to_nav(const NavWorld *world, const float *p) {
    return world->to_nav.transform_point(vec(p));
}

void store_engine(const NavWorld *world, const Ostra::Vec3f &p, float *out) {
    store(world->to_engine.transform_point(p), out);
}

void copy3(const float *from, float *out) {
    std::memcpy(out, from, 3 * sizeof(float));
}

// One NaN or infinite component is enough to reject the whole vector.
bool finite(const Ostra::Vec3f &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The position a move reaches, in navigation coordinates, or false when it stays where it is.
bool move(NavWorld *world, const Ostra::Vec3f &p, const Ostra::Vec3f &v, float dt,
          NavCostMapTraverseLogicData *data, Ostra::Vec3f &reached) {
    // Reports carry the public function's name, not this helper's. The cast to void keeps the
    // release build, where REPORT drops its arguments, from warning about an unused variable.
    const char *const function = "wendral_plugin::navquery_api::move_on_navmesh";
    (void)function;
    if (!finite(p)) {
        REPORT("is_valid(&nav_current_position.x, 3)", function,
               "Floating point error, position = (%f, %f, %f)", double(p.x), double(p.y), double(p.z));
        return false;
    }
    if (!finite(v)) {
        REPORT("is_valid(&nav_velocity.x, 3)", function, "Floating point error, velocity = (%f, %f, %f)",
               double(v.x), double(v.y), double(v.z));
        return false;
    }
    // Zero and negative time steps stop here too. A NaN does not, because comparing it with
    // anything is false; it makes the step NaN and is caught by the next check.
    if (dt < MIN_TIME_STEP) return false;
    const Ostra::Vec3f step{v.x * dt, v.y * dt, v.z * dt};
    if (!finite(step)) {
        REPORT("is_valid(&move.x, 3)", function, "Floating point error, move = (%f, %f, %f)", double(step.x),
               double(step.y), double(step.z));
        return false;
    }
    // Only x and y count, so a purely vertical move stays where it is: velocity (0, 0, 5) with dt
    // 0.1 gives a step of 0.5 in z but a distance of 0.
    const float dist = std::sqrt(step.x * step.x + step.y * step.y);
    // Finite components can still overflow when squared: a step of 1e20 gives 1e40, beyond a
    // float's range of about 3.4e38, and the root is then infinite.
    if (!std::isfinite(dist)) {
        REPORT("is_valid(&dist, 1)", function, "Floating point error, dist = (%f, %f, %f)", double(dist), 0.0,
               0.0);
        return false;
    }
    if (dist < MIN_DISTANCE) return false;
    // The kit gets velocity and time step rather than the step worked out above, which serves only
    // the checks. The empty triangle pointer means that no start triangle is supplied.
    reached = Ostra::MoveOnNavMesh<NavCostMapTraverseLogic>(database(world), p, v, dt,
                                                            Ostra::NavTrianglePtr(), data);
    return true;
}

// Both conditions matter: being out of the queue does not by itself show that a query was
// processed to its end.
bool done(const NavCostMapAStarQuery &q) {
    return q.GetInQueueStatus() == Ostra::QueryInQueueStatus_NotInQueue &&
           q.GetProcessStatus() == Ostra::QueryProcessStatus_Done;
}

// The found path, or null.
const Ostra::Path *found_path(const NavAStarQuery *query) {
    // The accessors for cost, distance, count and nodes all go through here, so an unfinished,
    // cancelled or failed query gives them null rather than a partial path.
    const NavCostMapAStarQuery &q = *query->query;
    return done(q) && q.GetResult() == Ostra::AStarQueryResult_PathFound ? q.GetPath() : nullptr;
}

// Shared by both launch functions; a null extent marks the launch without a propagation box. The
// query is bound, initialised and given its traverse logic before the push, because from then on
// the world's update may run it.
void launch(NavAStarQuery *query, NavWorld *world, const float *start, const float *destination,
            const float *extent, NavCostMapTraverseLogicData *data) {
    NavCostMapAStarQuery &q = *query->query;
    // A query still in its queue must not be changed; the kit refuses the push with its warning.
    if (q.GetInQueueStatus() != Ostra::QueryInQueueStatus_NotInQueue) {
        world->world->PushAsyncQuery(&q, ASTAR_QUEUE);
        return;
    }
    q.BindToDatabase(database(world));
    // Without an extent the query's present value is left as it is.
    if (extent) q.m_propagationBoxExtent = *extent;
    q.Initialize(to_nav(world, start), to_nav(world, destination));
    q.SetTraverseLogicUserData(data);
    // Copied so that astar_node_at_index can convert nodes without being handed the world.
    query->to_engine = world->to_engine;
    world->world->PushAsyncQuery(&q, ASTAR_QUEUE);
}
} // namespace

void destroy_query_dynamic_output(Ostra::QueryDynamicOutput *output) {
    // The registry forgets the address before the count is dropped, since the release may free the
    // output.
    release_handle(output);
    if (output) output->Release();
}

uint32_t nav_tag_volume_count(Ostra::QueryDynamicOutput *output) {
    return output ? output->m_tagVolumes.GetCount() : 0;
}

Ostra::TagVolume *nav_tag_volume(Ostra::QueryDynamicOutput *output, uint32_t index) {
    if (index >= output->m_tagVolumes.GetCount()) return nullptr;
    auto *volume = static_cast<Ostra::TagVolume *>(output->m_tagVolumes[index].Get());
    // A volume of the nav data is known from here on; the output holds it.
    register_handle(volume, HandleType::TagVolume, output);
    return volume;
}

Ostra::QueryDynamicOutput *tag_volumes_from_position(NavWorld *world, const float *position, float, float) {
    // The guard comes first, so a call during the update is refused before the world is looked up
    // or its database touched. The two unnamed floats have no effect.
    if (GUARD("tag_volumes_from_position") || !live(world)) return nullptr;
    Ostra::TagVolumesFromPosQuery q;
    q.BindToDatabase(database(world));
    q.Initialize(to_nav(world, position));
    q.PerformQuery();
    Ostra::QueryDynamicOutput *output = q.GetQueryDynamicOutput();
    // A successful result with an empty list is treated as nothing found, so a caller that gets an
    // output can always ask for volume 0.
    if (q.GetResult() != Ostra::TagVolumesFromPosQueryResult_TagVolumesFound || !output ||
        output->m_tagVolumes.GetCount() == 0)
        return nullptr;
    output->AddRef(); // the caller's; the query's own goes with it
    register_handle(output, HandleType::QueryDynamicOutput);
    return output;
}

void move_on_navmesh(NavWorld *world, const float *position, const float *velocity, float dt,
                     NavCostMapTraverseLogicData *data, float *out) {
    Ostra::Vec3f reached;
    // The order of the tests matters: the world's transforms are read only once the world is known
    // to be live.
    if (GUARD("move_on_navmesh") || !live(world, data) ||
        !move(world, to_nav(world, position), world->to_nav.transform_direction(vec(velocity)), dt, data,
              reached)) {
        // The fallback copies the caller's own floats, so a refused move returns exactly the same
        // position, with no rounding from a trip through navigation coordinates.
        copy3(position, out);
        return;
    }
    store_engine(world, reached, out);
}

bool raycango(NavWorld *world, const float *start, const float *end, NavCostMapTraverseLogicData *data) {
    if (GUARD("raycango") || !live(world, data)) return false;
    NavCostMapRayCanGoQuery q;
    q.BindToDatabase(database(world));
    q.Initialize(to_nav(world, start), to_nav(world, end));
    q.SetTraverseLogicUserData(data);
    q.PerformQuery();
    // Anything but full success counts as false, so a query that could not run looks the same to
    // the caller as a blocked ray.
    return q.GetResult() == Ostra::RayCanGoQueryResult_Success;
}

bool raycast(NavWorld *world, const float *start, const float *end, NavCostMapTraverseLogicData *data,
             float *out) {
    if (GUARD("raycast") || !live(world, data)) return false;
    const Ostra::Vec3f from = to_nav(world, start), to = to_nav(world, end);
    NavCostMapRayCastQuery q;
    q.BindToDatabase(database(world));
    // The ray is a start and a horizontal offset, so the height of the end is not used: from (1,
    // 2, 0) to (4, 6, 9) in navigation coordinates gives the offset (3, 4).
    q.Initialize(from, Ostra::Vec2f{to.x - from.x, to.y - from.y});
    q.SetTraverseLogicUserData(data);
    q.PerformQuery();
    switch (q.GetResult()) {
    case Ostra::RayCastQueryResult_Arrival:
        store_engine(world, q.GetArrivalPos(), out);
        return true;
    case Ostra::RayCastQueryResult_Collision:
        // A collision still writes the stopping point, so the caller can use it although the
        // result is false.
        store_engine(world, q.GetArrivalPos(), out);
        return false;
    default:
        copy3(start, out);
        return false;
    }
}

bool triangle_from_pos(NavWorld *world, const float *position, float above, float below, float *altitude,
                       float *a, float *b, float *c) {
    if (GUARD("triangle_from_pos") || !live(world)) return false;
    // Kept in a variable because x and y are needed again when the altitude is converted.
    const Ostra::Vec3f p = to_nav(world, position);
    Ostra::TriangleFromPosQuery q;
    q.BindToDatabase(database(world));
    q.Initialize(p);
    q.SetPositionSpatializationRange(above, below);
    q.PerformQuery();
    // Leaves before any output is written. The altitude found is a navigation height, so below it
    // is joined with the query's own x and y, transformed as a full point, and only the engine z
    // is kept.
    if (q.GetResult() != Ostra::TriangleFromPosResult_TriangleFound) return false;
    *altitude = world->to_engine.transform_point(Ostra::Vec3f{p.x, p.y, q.GetResultAltitude()}).z;
    Ostra::Vec3f corners[3];
    q.GetResultTrianglePtr().GetRawPtr().GetVerticesPos3f(corners[0], corners[1], corners[2]);
    store_engine(world, corners[0], a);
    store_engine(world, corners[1], b);
    store_engine(world, corners[2], c);
    return true;
}

bool inside_pos_from_outside_pos(NavWorld *world, const float *position, float a, float b, float c, float d,
                                 NavCostMapTraverseLogicData *data, float *out) {
    if (GUARD("inside_pos_from_outside_pos") || !live(world, data)) return false;
    NavCostMapInsidePosFromOutsidePosQuery q;
    q.BindToDatabase(database(world));
    q.Initialize(to_nav(world, position));
    // The sign of the tolerance and of the distance is dropped, so -0.5 and 0.5 ask for the same
    // thing. The ranges above and below are passed on unchanged.
    q.SetHorizontalTolerance(std::fabs(c));
    q.SetPositionSpatializationRange(a, b);
    q.SetDistanceToInsidePos(std::fabs(d));
    q.SetTraverseLogicUserData(data);
    q.PerformQuery();
    if (q.GetResult() != Ostra::InsidePosFromOutsidePosQueryResult_InsidePosFound) return false;
    store_engine(world, q.GetInsidePos(), out);
    return true;
}

NavAStarQuery *create_astar() {
    NavAStarQuery *query = new NavAStarQuery();
    if (!query) return nullptr;
    // The handle takes over the new query's first reference, so no count is added here.
    query->query.Adopt(new NavCostMapAStarQuery());
    if (!query->query) {
        delete query;
        return nullptr;
    }
    // Registered last, so a failed creation leaves no entry behind in the registry.
    register_handle(query, HandleType::AStarQuery);
    return query;
}

void destroy_astar(NavAStarQuery *query) {
    if (GUARD("destroy_astar")) return;
    // The registry entry goes first, while the handle still exists; the cancel must come before
    // the delete because it reads the query through the handle.
    release_handle(query);
    cancel_astar(query); // the queue keeps its own count until it lets go
    delete query;
}

void launch_astar(NavAStarQuery *query, NavWorld *world, const float *start, const float *destination,
                  NavCostMapTraverseLogicData *data) {
    if (GUARD("launch_astar")) return;
    launch(query, world, start, destination, nullptr, data);
}

void launch_astar_with_propagation_box(NavAStarQuery *query, NavWorld *world, const float *start,
                                       const float *destination, float extent,
                                       NavCostMapTraverseLogicData *data) {
    if (GUARD("launch_astar_with_propagation_box")) return;
    if (!query) {
        REPORT("astar_query", "wendral_plugin::navquery_api::launch_astar_with_propagation_box", "%s",
               "Passed astar query is null");
        return;
    }
    // Passing the address of the extent is what tells launch to set the box, so an extent of 0 is
    // still applied.
    launch(query, world, start, destination, &extent, data);
}

void cancel_astar(NavAStarQuery *query) {
    NavCostMapAStarQuery &q = *query->query;
    // Cancelling a query that was never launched or has already left its queue does nothing, which
    // lets destroy_astar call this every time.
    if (q.GetInQueueStatus() == Ostra::QueryInQueueStatus_NotInQueue) return;
    if (Ostra::QueryQueue *queue = q.GetQueue()) queue->Cancel(&q);
}

bool astar_processing_finished(NavAStarQuery *query) {
    return done(*query->query);
}

bool astar_path_found(NavAStarQuery *query) {
    // A finished query without a path gives false here but true from astar_processing_finished;
    // polling on this function alone would never notice the failure.
    return done(*query->query) && query->query->GetResult() == Ostra::AStarQueryResult_PathFound;
}

float astar_path_cost(NavAStarQuery *query) {
    const Ostra::Path *path = found_path(query);
    // A path of cost 0 and no path look alike here; astar_path_found tells them apart.
    return path ? path->m_pathCost : 0.0f;
}

float astar_path_distance(NavAStarQuery *query) {
    const Ostra::Path *path = found_path(query);
    return path ? path->m_pathDistance : 0.0f;
}

uint32_t astar_node_count(NavAStarQuery *query) {
    const Ostra::Path *path = found_path(query);
    return path ? path->GetNodeCount() : 0;
}

bool astar_node_at_index(NavAStarQuery *query, uint32_t index, float *out) {
    const Ostra::Path *path = found_path(query);
    if (!path || index >= path->GetNodeCount()) return false;
    // Uses the placement saved at launch, so if the world has since been placed elsewhere the
    // nodes still come out in the old placement.
    store(query->to_engine.transform_point(path->GetNodePosition(index)), out);
    return true;
}

} // namespace wendral_plugin::navquery_api
#undef GUARD
#undef REPORT
