/*
 * Turns script calls on a bot into calls on the kit's bot, converting positions and velocities
 * between engine and navigation axes with the transforms of the world the bot was created in.
 * create builds the bot with its own traverse-logic data, puts it in the world's first database
 * and registers handles for both; destroy undoes this. In between, a game feeds in the simulated
 * position with update_position, asks for a path, polls its state and reads back the output
 * velocity. The configuration setters copy one record of the bot's configuration, change some
 * fields and hand the record back. Calls that start with GUARD do nothing but return a fallback
 * value when they come during the world update.
 */
#include "navbot_api.h"

#include "handle_registry.h"
#include "nav_c_api_guard.h"
#include "nav_element_api.h"
#include "nav_world.h"
#include "navworld_api.h"

#include "wendralgamekit/gamekitcrowddispersion.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>

namespace wendral_plugin {

// The data is kept twice: traverse_data holds a reference for the bot's lifetime and also gives
// this API typed access to it, while the base class gets the pointer it passes to its queries.
NavBot::NavBot(const Ostra::BotInitConfig &init, const Ostra::BotConfig &config, NavWorld *world_,
               NavCostMapTraverseLogicData *data)
    : Ostra::Bot(init, config), world(world_), traverse_data(data) {
    m_traverseLogicUserData = data;
}

namespace navbot_api {

namespace {
// True when the call must be refused, so each use returns at once. The name has to be a string
// literal, because it is joined to the prefix at compile time.
#define GUARD(name) WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::navbot_api::" name)

// The fixed record every path request carries: the bot's own is not read (kept as shipped: scripts
// tune their bots around it).
constexpr Ostra::BotPathFinderConfig PATH_REQUEST_CONFIG = {1.5f, 0.2f, 200.0f, 1};

// A crowd-dispersion member's look-ahead and commit distances.
constexpr float CROWD_LOOK_AHEAD = 20.0f;
constexpr float CROWD_COMMIT = 1.0f;

// The cast is unchecked: a bot passed to this API must come from create below, since a plain kit
// bot has no world or traverse_data to read.
NavBot &nav(Ostra::Bot *bot) {
    return *static_cast<NavBot *>(bot);
}

// For points only: the world's offset is applied as well as its rotation. A velocity sent through
// here would have the offset added to it.
Ostra::Vec3f to_nav_point(Ostra::Bot *bot, const float *p) {
    return nav(bot).world->to_nav.transform_point(vec(p));
}

void store_engine_point(Ostra::Bot *bot, const Ostra::Vec3f &p, float *out) {
    store(nav(bot).world->to_engine.transform_point(p), out);
}

// For velocities and tangents, which turn with the world but must not be shifted by its offset.
void store_engine_direction(Ostra::Bot *bot, const Ostra::Vec3f &d, float *out) {
    store(nav(bot).world->to_engine.transform_direction(d), out);
}

// Null when the bot has no traverse-logic data or that data has no game-kit part; callers take
// null to mean there is nothing to read or change.
Ostra::GameTraverseLogicUserData *game_data(Ostra::Bot *bot) {
    return nav(bot).traverse_data ? nav(bot).traverse_data->m_gameKitData.Get() : nullptr;
}

// Null for a bot that takes no part in crowd dispersion, which turns the three crowd-dispersion
// calls below into no-ops.
Ostra::CrowdDispersionLogic *crowd_member(Ostra::Bot *bot) {
    Ostra::GameTraverseLogicUserData *game = game_data(bot);
    return game ? game->GetCrowdDispersion() : nullptr;
}

// Every setter copies the record from the bot's configuration, changes it and hands it back; the
// kit applies it only when it differs.
const Ostra::BotConfig &config(Ostra::Bot *bot) {
    return *bot->GetConfig();
}
} // namespace

// Returns null when refused or when memory runs out. The bot is fully set up, crowd dispersion
// included, before it enters the database, so no update can meet it half configured.
Ostra::Bot *create(NavWorld *world, float height, float radius, float max_speed, const float *position,
                   int32_t crowd_dispersion, uint64_t user_value) {
    if (GUARD("create")) return nullptr;
    Ostra::BotConfig defaults; // the kit's defaults are the plug-in's
    defaults.m_height = height;
    defaults.m_radius = radius;
    defaults.m_maxDesiredLinearSpeed = max_speed;

    // The position is converted here because the kit works in navigation coordinates throughout.
    // The profile id ties the bot to the cost-map profile of its world.
    Ostra::BotInitConfig init;
    init.m_database = world->world->GetDatabase(0);
    init.m_position = world->to_nav.transform_point(vec(position));
    init.m_word = uint32_t(world->profile_id);

    // Each bot gets data of its own, so a layer cost table or crowd membership set on one bot
    // leaves the others alone.
    Ostra::Ptr<NavCostMapTraverseLogicData> data = new_traverse_logic_data(world, user_value);
    if (!data) return nullptr;
    // Both conditions count: the caller has to ask for dispersion and the world has to have a
    // registry; otherwise the bot is created without it and no error is given.
    if (crowd_dispersion != 0 && world->crowd_dispersion)
        data->m_gameKitData->SetCrowdDispersion(world->crowd_dispersion.Get(), CROWD_LOOK_AHEAD,
                                                CROWD_COMMIT);

    NavBot *bot = new NavBot(init, defaults, world, data.Get());
    if (!bot) return nullptr;
    // Adding comes before the Release below: the database must have its reference before the
    // creator's goes, or the bot would end here.
    bot->AddToDatabase();
    // The database keeps the bot; the handle stays valid until destroy.
    bot->Release();
    register_handle(bot, HandleType::Bot, world);
    // Registered with the bot as its owner, so releasing the bot's handle in destroy also ends
    // this one.
    register_handle(data.Get(), HandleType::TraverseLogicData, bot);
    return bot;
}

void destroy(Ostra::Bot *bot) {
    if (GUARD("destroy")) return;
    // The handles go first, while the bot still exists, so that a script cannot look up a pointer
    // to a bot that is being taken down.
    release_handle(bot); // its traverse-logic data ends with it
    // The database held the only reference: the bot and its traverse-logic data end with `last`.
    Ostra::Ptr<Ostra::Bot> last(bot);
    // Removal drops the database's reference while the local one keeps the bot alive until the
    // call has returned.
    bot->RemoveFromDatabase();
}

// Call this after the engine has moved the bot. With a dt of zero, below zero or NaN only the
// position changes, as for a teleport, and the old velocity and heading stay.
void update_position(Ostra::Bot *bot, const float *position, float dt) {
    bot->m_positionChanged = true;
    const Ostra::Vec3f previous = bot->m_position;
    bot->m_position = to_nav_point(bot, position);
    if (!(dt > 0.0f)) return;
    const Ostra::Vec3f &p = bot->m_position;
    // Worked in navigation coordinates, since both positions are: a move from x = 1 to x = 1.5 in
    // 0.5 s gives a velocity of 1 along x.
    const Ostra::Vec3f v{(p.x - previous.x) / dt, (p.y - previous.y) / dt, (p.z - previous.z) / dt};
    bot->m_velocity = v;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // The heading is the horizontal part of the velocity scaled to length 1: (3, 4, 0) gives
        // (0.6, 0.8). A bot that stands still or moves straight up or down keeps its last heading,
        // which also avoids a division by zero.
        if (length > 0.0f) bot->m_frontDirection = Ostra::Vec2f{v.x / length, v.y / length};
    }
}

// Returns nothing, not even when refused. Poll is_computing_new_path, is_following_path and
// is_path_recomputation_needed to learn how the request went.
void compute_new_path(Ostra::Bot *bot, const float *destination) {
    if (GUARD("compute_new_path")) return;
    bot->ComputeNewPath(to_nav_point(bot, destination), PATH_REQUEST_CONFIG);
}

// Reads the field update_position writes, so it tells how the bot really moved; output_velocity
// tells what the kit wants it to do next.
void velocity(Ostra::Bot *bot, float *out) {
    store_engine_direction(bot, bot->m_velocity, out);
}

void output_velocity(Ostra::Bot *bot, float *out) {
    store_engine_direction(bot, bot->GetOutputVelocity(), out);
}

void compute_move_on_navmesh(Ostra::Bot *bot, const float *velocity, float dt, float *out) {
    // A refused call still fills out, with the bot's present position, so a caller that applies
    // the result leaves the bot where it is.
    if (GUARD("compute_move_on_navmesh")) {
        store_engine_point(bot, bot->m_position, out);
        return;
    }
    // The velocity is only rotated on the way in, but the result is a point and takes the offset
    // again on the way out.
    const Ostra::Vec3f v = nav(bot).world->to_nav.transform_direction(vec(velocity));
    store_engine_point(bot, bot->ComputeMoveOnNavMesh(v, dt), out);
}

void set_max_desired_linear_speed(Ostra::Bot *bot, float speed) {
    bot->SetMaxDesiredLinearSpeed(speed);
}

void set_use_channel(Ostra::Bot *bot, bool use) {
    bot->SetTrajectoryMode(use ? 1u : 0u);
    const Ostra::TrajectoryConfig spline = config(bot).m_trajectoryConfig;
    bot->SetTrajectoryConfig(spline);
}

void set_use_avoidance(Ostra::Bot *bot, bool use) {
    bot->SetEnableAvoidance(use);
}

// Lends the pointer without adding a reference: the bot holds the data, and it is not to be
// destroyed through navtraverselogic_api.
NavCostMapTraverseLogicData *traverse_logic_data(Ostra::Bot *bot) {
    return nav(bot).traverse_data.Get();
}

Ostra::NavTagLayerCostTable *navtag_layer_cost_table(Ostra::Bot *bot) {
    if (GUARD("navtag_layer_cost_table")) return nullptr;
    Ostra::GameTraverseLogicUserData *game = game_data(bot);
    Ostra::NavTagLayerCostTable *table = game ? game->GetLayerCostTable().Get() : nullptr;
    // Registering on lookup makes the table reachable again after a script destroyed its own
    // reference while the bot still used the table.
    register_handle(table, HandleType::TagLayerCostTable, bot); // one the bot may hold alone
    return table;
}

void set_navtag_layer_cost_table(Ostra::Bot *bot, Ostra::NavTagLayerCostTable *table) {
    if (GUARD("set_navtag_layer_cost_table")) return;
    if (Ostra::GameTraverseLogicUserData *game = game_data(bot)) {
        // Runs while the old table is still set, because SetLayerCostTable may drop the last
        // reference to it and its handle must not outlive it.
        release_replaced_layer_table(game, table);
        game->SetLayerCostTable(table);
    }
}

// Gives 0 both when refused and when the bot is no crowd-dispersion member, so 0 does not tell
// these apart from a result of 0.
int32_t update_logic_for_crowd_dispersion(Ostra::Bot *bot) {
    if (GUARD("update_logic_for_crowd_dispersion")) return 0;
    Ostra::CrowdDispersionLogic *member = crowd_member(bot);
    return member ? int32_t(member->UpdateLogic(*bot)) : 0;
}

// For a new path to much the same place: the member is only unregistered. A brand new destination
// goes through the next function, which resets it instead.
void on_recompute_path_to_similar_destination_for_crowd_dispersion(Ostra::Bot *bot) {
    if (GUARD("on_recompute_path_to_similar_destination_for_crowd_dispersion")) return;
    if (Ostra::CrowdDispersionLogic *member = crowd_member(bot)) member->Unregister();
}

void on_compute_path_to_brand_new_destination_for_crowd_dispersion(Ostra::Bot *bot) {
    if (GUARD("on_compute_path_to_brand_new_destination_for_crowd_dispersion")) return;
    if (Ostra::CrowdDispersionLogic *member = crowd_member(bot)) member->Reset();
}

// Status 1 marks a request still in progress; is_path_recomputation_needed relies on the same
// value to hold back its answer.
bool is_computing_new_path(Ostra::Bot *bot) {
    return bot->m_livePath.GetPathFinderQueryStatus() == 1;
}

bool is_following_path(Ostra::Bot *bot) {
    return bot->m_livePath.GetPath() != nullptr;
}

bool is_path_recomputation_needed(Ostra::Bot *bot) {
    // A followed path whose validity check failed where the bot stands or ahead of it, or a path
    // request that ended without a path: the bot cannot go on either way, and the flag is all a
    // game polls (the development plug-in logs why the request failed).
    if (!bot->m_livePath.GetPath()) {
        // Without a path, only a finished request that failed asks for a new one. A bot that never
        // asked, or whose request still runs, gets false. So does one whose request was canceled
        // or started at its destination, where asking again would bring nothing new.
        const Ostra::BaseAStarQuery *query = bot->m_pathFinderQuery.Get();
        if (!query || bot->m_livePath.GetPathFinderQueryStatus() == 1) return false;
        const uint32_t result = query->GetResult();
        const Ostra::PathFinderResult category = query->GetResultCategory();
        return (category == Ostra::PathFinderResult_Failure ||
                category == Ostra::PathFinderResult_NavDataChanged) &&
               result != Ostra::AStarQueryResult_Canceled &&
               result != Ostra::AStarQueryResult_StartEqualsDest;
    }
    // A bot that sees no point of its path it could head for cannot follow it from there.
    if (bot->m_pathOutOfSight) return true;
    // A bot pushed off its path's floor (off a flight of stairs, by a crowd) whose progress runs on
    // above or below it cannot follow it from there.
    const float height = bot->GetConfig() ? bot->GetConfig()->m_height : 0.0f;
    // Both heights are in navigation coordinates, where z is up. With a bot height of 1.8,
    // progress at z = 4 and the bot at z = 1, the rise of 3 exceeds 1.8 and a new path is needed;
    // a rise of 1, as on a slope or step, is let pass. The sign does not matter.
    const float rise = bot->m_progressOnPath.GetPositionOnPath().GetPosition().z - bot->m_position.z;
    if (bot->m_progressOnPath.GetPositionOnPath().GetOnPathStatus() != Ostra::OnPathStatus_Undefined &&
        height > 0.0f && std::fabs(rise) > height)
        return true;
    // Only trouble at the bot's position or ahead of it counts; with any other status the bot
    // carries on along its path.
    switch (bot->m_livePath.m_validityInterval.m_validityStatus) {
    case Ostra::PathValidityStatus_PositionFailed:
    case Ostra::PathValidityStatus_ForwardFailed:
    case Ostra::PathValidityStatus_ForwardFailedAfterBackwardFailure:
        return true;
    default:
        return false;
    }
}

float get_remaining_distance_from_progress_to_end_of_path(Ostra::Bot *bot) {
    return bot->GetRemainingDistanceFromProgressToEndOfPath();
}

bool current_or_next_smartobject_interval(Ostra::Bot *bot, NavSmartObjectInterval *interval,
                                          float max_distance) {
    return Ostra::GetCurrentOrNextSmartObjectInterval(*bot, interval->interval, max_distance);
}

// Reads the nav tag out of the interval, so current_or_next_smartobject_interval has to fill it
// first. False covers a refused call as well as a bot that did not take control.
bool enter_manual_control(Ostra::Bot *bot, NavSmartObjectInterval *interval) {
    if (GUARD("enter_manual_control")) return false;
    Ostra::DynamicNavTag tag;
    interval->interval.m_navTag.ToDynamicNavTag(tag);
    return bot->EnterManualControl(tag) == 4;
}

bool exit_manual_control(Ostra::Bot *bot) {
    if (GUARD("exit_manual_control")) return false;
    return bot->ExitManualControl() > 4;
}

// The bot only serves to find the world; the points go on exactly as given, without conversion.
void debug_draw_callback_a(Ostra::Bot *bot, const char *list, const char *group, const float *from,
                           const float *to, const float *colour) {
    navworld_api::debug_draw_callback_a(nav(bot).world, list, group, from, to, colour);
}

void debug_draw_callback_b(Ostra::Bot *bot, const char *list, const char *group, const char *text,
                           const float *position, const float *colour) {
    navworld_api::debug_draw_callback_b(nav(bot).world, list, group, text, position, colour);
}

// The sampling fields share one record with those of set_avoidance_behavior. Working on a copy of
// the current record keeps what the other call set, so the two can come in either order.
void set_avoidance_computer_configuration(Ostra::Bot *bot, float sampling_angle, float time_to_collision,
                                          int32_t sample_count) {
    Ostra::AvoidanceConfig avoidance = config(bot).m_avoidanceConfig;
    avoidance.m_samplingAngle = sampling_angle;
    avoidance.m_minimalTimeToCollision = time_to_collision;
    avoidance.m_sampleCount = uint32_t(sample_count);
    bot->SetAvoidanceConfig(avoidance); // refuses what the solver cannot use
}

void set_avoidance_collider_collector_configuration(Ostra::Bot *bot, float half_height, float radius,
                                                    int32_t frame_period) {
    Ostra::ColliderCollectorConfig collector = config(bot).m_colliderCollectorConfig;
    collector.m_collectionHalfHeight = half_height;
    collector.m_collectionRadius = radius;
    collector.m_collectionFramePeriod = uint32_t(frame_period);
    bot->SetColliderCollectorConfig(collector);
}

// The arguments follow the script's order, not the letters: the second flag is force passage and
// the third is stop, and of the last two times the force-passage duration comes before the wait
// that precedes it.
void set_avoidance_behavior(Ostra::Bot *bot, bool flag_a, bool flag_d, bool flag_b, float value_c,
                            float value_f, float value_e) {
    Ostra::AvoidanceConfig avoidance = config(bot).m_avoidanceConfig;
    avoidance.m_enableSlowing = flag_a;
    avoidance.m_enableForcePassage = flag_d;
    avoidance.m_enableStop = flag_b;
    avoidance.m_auxiliaryTime = value_c;
    avoidance.m_forcePassageDuration = value_f;
    avoidance.m_waitBeforeForcePassage = value_e;
    bot->SetAvoidanceConfig(avoidance);
}

// Changes the bot's stored record only. compute_new_path sends PATH_REQUEST_CONFIG instead, so
// these distances do not affect its requests; the same holds for set_propagation_box.
void set_outside_navmesh_distance(Ostra::Bot *bot, float from_distance, float to_distance) {
    Ostra::BotPathFinderConfig path_finder = config(bot).m_pathFinderConfig;
    path_finder.m_fromOutsideNavMeshDistance = from_distance;
    path_finder.m_toOutsideNavMeshDistance = to_distance;
    bot->SetPathFinderConfig(path_finder);
}

void set_propagation_box(Ostra::Bot *bot, float extent) {
    Ostra::BotPathFinderConfig path_finder = config(bot).m_pathFinderConfig;
    path_finder.m_propagationBoxExtent = extent;
    bot->SetPathFinderConfig(path_finder);
}

// The five values are stored by position, so their order is part of the script interface.
void set_channel_computer_configuration(Ostra::Bot *bot, float a, float b, float c, float d, float e) {
    Ostra::ChannelComputerConfig channel = config(bot).m_channelComputerConfig;
    const float values[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i)
        channel.m_values[i] = values[i];
    bot->SetChannelComputerConfig(channel);
}

void set_spline_trajectory_configuration(Ostra::Bot *bot, bool flag, float a, float b, float r, float c,
                                         float d) {
    Ostra::TrajectoryConfig spline = config(bot).m_trajectoryConfig;
    Ostra::RadiusProfile profile;
    profile.SetDefault(); // for its name
    profile.m_values.Clear();
    // One profile with two radii, the wide one first: r = 0.5 gives 1.0 and then 0.5.
    profile.m_values.PushBack(2.0f * r);
    profile.m_values.PushBack(r);
    // In the order given: the list's Add would sort the radii.
    spline.m_radiusProfiles.Clear();
    spline.m_radiusProfiles.m_profiles.PushBack(profile);
    // Marks the list as set by hand, next to the profile put straight into its array.
    spline.m_radiusProfiles.m_customProfiles = true;
    // The scalars after the profiles, counted as the bot's record lays them out: the spline
    // distance first, then the spline trajectory's seven values.
    spline.m_splineDistance = b;
    // The arguments do not map in order: a is the maximum distance to the spline, b the spline
    // distance, c the recomputation ratio and d the fixed follow distance, which goes with flag.
    spline.m_recomputationRatio = c;
    spline.m_maxDistanceToSpline = a;
    spline.m_useFixedFollowDistance = flag ? 1 : 0;
    spline.m_fixedFollowDistance = d;
    bot->SetTrajectoryConfig(spline);
}

// Finds the point a given distance along the spline from the bot's projection on it. False, with
// both outputs untouched, when the bot has no spline trajectory, the spline is empty or the
// projection is not valid.
bool move_on_spline(Ostra::Bot *bot, float distance, float *position, float *direction) {
    const Ostra::Trajectory *trajectory = bot->m_trajectory.Get();
    const Ostra::SplineTrajectory *spline = trajectory ? trajectory->GetSplineTrajectory() : nullptr;
    if (!spline || spline->m_record.m_spline.IsEmpty() || !spline->m_record.m_projected.IsValid())
        return false;
    // A copy of the bot's position on its spline: the spline itself is not touched.
    Ostra::PositionOnCircleArcSpline at = spline->m_record.m_projected;
    // The sign picks the direction: 2 moves two units forward, -2 calls MoveBackward with 2.
    if (distance >= 0.0f)
        at.Move(distance);
    else
        at.MoveBackward(-distance);
    store_engine_point(bot, at.m_position, position);
    store_engine_direction(bot, Ostra::Vec3f{at.m_tangent.x, at.m_tangent.y, 0.0f}, direction);
    // The tangent is flat in navigation axes, but a tilted world could turn it out of the engine's
    // horizontal plane, so the height is cleared again. The result may then be shorter than 1.
    direction[2] = 0.0f;
    return true;
}

void clear_followed_path(Ostra::Bot *bot) {
    bot->ClearFollowedPath();
}

// 0 without a path, so a loop from 0 up to this count over get_path_node_pos needs no separate
// check for one.
uint32_t get_path_nodes_count(Ostra::Bot *bot) {
    const Ostra::Path *path = bot->m_livePath.GetPath();
    return path ? path->GetNodeCount() : 0;
}

bool get_path_node_pos(Ostra::Bot *bot, uint32_t node, float *out) {
    const Ostra::Path *path = bot->m_livePath.GetPath();
    if (!path || node >= path->GetNodeCount()) return false;
    store_engine_point(bot, path->GetNodePosition(node), out);
    return true;
}

// 0 means either the first node or no path at all; is_following_path tells which.
uint32_t get_path_current_node_index(Ostra::Bot *bot) {
    return bot->m_livePath.GetPath() ? bot->m_progressOnPath.GetPositionOnPath().GetIndex() : 0;
}

// A request that ends as canceled does not make is_path_recomputation_needed true, so the game has
// to ask for the next path itself.
void cancel_async_path_computation(Ostra::Bot *bot) {
    bot->CancelPathComputation();
}

} // namespace navbot_api
} // namespace wendral_plugin
#undef GUARD
