/*
 * Turns a bot's desired motion into an avoiding one. ComputeAvoidance refreshes the bot's list of
 * nearby points when ShouldCollect says so, describes the bot to the world's workspace, turns the
 * listed points into colliders there and has the solver pick a velocity, which ApplyForcePassage
 * may override. The list, the last collection position and the timers live in the bot's avoidance
 * state and carry over between frames. The workspace belongs to the world and the query object to
 * the computer, so one bot's sequence has to finish before another's begins.
 */
#include "wendralruntime/pathfollower/avoidancecomputer.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

using namespace Avoid2d;

namespace {

// Prefers the position of the bot's spatialized point, the same source the colliders' positions
// come from, and falls back on m_position when the bot has no point.
Vec3f BotPosition(const Bot &bot) {
    const SpatializedPoint *point = bot.GetSpatializedPoint();
    return point ? point->GetPosition() : bot.m_position;
}

// Decides which bots count as avoiding in turn. All three conditions must hold: a bot with a path
// but its trajectory switched off is treated as a plain moving disk.
bool FollowsAPath(const Bot &bot) {
    return bot.m_trajectoryEnabled && bot.m_progressOnPathStatus != ProgressOnPathStatus_None &&
           bot.m_livePath.GetPath() != nullptr;
}

// The bots of a database update one after another in its list, each reading once a frame its own
// collected list and the points in it, which lie cold all over memory by then. Three bots on, the
// bot's record of its list is fetched; two on, the list's block (header and first records); one
// on, its first points: each stage reads only what the one before fetched.
void FetchAheadOfNextBots(const Bot &bot) {
    const Database *database = bot.GetDatabase();
    const i32 index = bot.GetCollectionIndex();
    // A negative index means the bot has no place in the list, so it has no next bots either.
    if (!database || index < 0) return;
    const Array<Ptr<Bot>> &bots = database->m_bots;
    const uptr i = uptr(index), count = bots.GetSize();
    // Only the address is formed here; the bot three ahead is not read. The bounds are tested as i
    // + 3 < count so that the unsigned arithmetic holds for an empty list too.
    if (i + 3 < count) __builtin_prefetch(&bots[i + 3]->m_avoidanceState.m_collectedPoints);
    if (i + 2 < count) {
        // Null for a bot that holds no collected list, in which case there is no block to fetch.
        if (const char *block =
                reinterpret_cast<const char *>(bots[i + 2]->m_avoidanceState.m_collectedPoints.Get())) {
            __builtin_prefetch(block);
            __builtin_prefetch(block + 64);
            __builtin_prefetch(block + 128);
            __builtin_prefetch(block + 192);
        }
    }
    if (i + 1 < count) {
        if (const QueryDynamicOutput *list = bots[i + 1]->m_avoidanceState.m_collectedPoints.Get()) {
            const u32 n = list->m_spatializedPoints.GetCount();
            for (u32 k = 0; k < n && k < 4; ++k)
                __builtin_prefetch(list->m_spatializedPoints[k].Get());
        }
    }
}

#ifdef WENDRAL_DEV
// The lists of one fill of the workspace, drawn at the bot's detailed debug level only.
struct CollectionDisplay {
    explicit CollectionDisplay(DisplayListManager *manager)
        : m_area(manager, true), m_collected(manager, true), m_potential(manager, true),
          m_collectedLinks(manager, true), m_potentialLinks(manager, true), m_velocities(manager, true) {
        m_area.SetNameAndGroup("ColliderCollectionArea", "Avoidance");
        m_collected.SetNameAndGroup("CollectedColliders", "Avoidance");
        m_potential.SetNameAndGroup("PotentialColliders", "Avoidance");
        m_collectedLinks.SetNameAndGroup("CollectedColliderLinks", "Avoidance");
        m_potentialLinks.SetNameAndGroup("PotentialColliderLinks", "Avoidance");
        m_velocities.SetNameAndGroup("PotentialColliderVelocities", "Avoidance");
    }
    void DrawArea(const Vec3f &lastCollectPosition, const ColliderCollectorConfig &config) {
        const float h = config.m_collectionHalfHeight;
        // The cylinder starts at its base: with a collection height of 10 and a half height of 2
        // it runs from 8 up to 12.
        m_area.PushCylinder(Vec3f{lastCollectPosition.x, lastCollectPosition.y, lastCollectPosition.z - h},
                            config.m_collectionRadius, 2.0f * h, 12,
                            VisualShapeColor{{0, 0, 0, 0}, AreaColor});
    }
    // A collider that became active is drawn in every list, one left out only as a potential one.
    void DrawCollider(const Vec3f &botPosition, const Vec3f &at, const AvoidanceCollider &collider,
                      bool active) {
        const VisualColor color = active ? ActiveColor : PassiveColor;
        const VisualShapeColor circle{{0, 0, 0, 0}, color};
        m_potential.PushCircle(at, collider.m_radius, 12, circle);
        m_potentialLinks.PushLine(botPosition, at, color);
        if (!active) return;
        m_collected.PushCircle(at, collider.m_radius, 12, circle);
        m_collectedLinks.PushLine(botPosition, at, color);
        m_velocities.PushLine(at, Vec3f{at.x + collider.m_velocity.x, at.y + collider.m_velocity.y, at.z},
                              color);
    }

    static constexpr VisualColor AreaColor{0, 0, 255};
    static constexpr VisualColor ActiveColor{255, 128, 0};
    static constexpr VisualColor PassiveColor{128, 128, 128};
    DisplayListScope m_area, m_collected, m_potential, m_collectedLinks, m_potentialLinks, m_velocities;
};
#endif

} // namespace

bool AvoidancePointFilter::ShouldCollectSpatializedPoint(SpatializedPoint &point) {
    const u32 type = point.GetObjectType();
    if (type != SpatializedPointObjectType_Bot && type != SpatializedPointObjectType_CylinderObstacle &&
        type != SpatializedPointObjectType_BoxObstacle)
        return false;
    // The query gathers from a box, whose corners lie beyond the radius. With a radius of 10, a
    // point offset by (8, 8) fits the box but is rejected here, as 128 exceeds 100. Height plays
    // no part in this test.
    return SquareLength(Sub(Flat(point.GetPosition()), m_center)) <= m_radius * m_radius;
}

bool ShouldCollectColliders(bool requested, const ColliderCollectorConfig &config, u32 frameIndex,
                            u32 listIndex, const Vec3f &position, const Vec3f &lastCollectPosition) {
    // A request wins over both the period and the distance moved.
    if (requested) return true;
    const u32 period = config.m_collectionFramePeriod;
    // With a period of 4, the bot at list index 3 collects in frames 1, 5, 9 and so on, while its
    // neighbours in the list take other frames, which spreads the cost. A non-zero period also
    // rules out the distance test below.
    if (period != 0) return (frameIndex + listIndex) % period == 0;
    const float dx = position.x - lastCollectPosition.x, dy = position.y - lastCollectPosition.y,
                dz = position.z - lastCollectPosition.z;
    const float half = config.m_collectionRadius * 0.5f;
    // Squared lengths avoid a square root. Unlike the filter, this distance includes height: with
    // a radius of 10, the bot collects again after moving more than 5 in any direction.
    return dx * dx + dy * dy + dz * dz > half * half;
}

// The sign of the timer is the state: zero or above counts the time spent waiting, below zero
// counts the forced time left. With a wait of 1, a duration of 0.5 and steps of 0.25, five blocked
// calls wait, the fifth setting the timer to -0.5; the next two force the passage and bring it
// back to 0, and a bot still blocked then starts another wait.
AvoidanceResult ApplyForcePassage(const AvoidanceConfig &config, AvoidanceResult result, float timeStep,
                                  float &timer, const Vec2f &desiredVelocity, Vec2f &outputVelocity) {
    if (!config.m_enableForcePassage ||
        (result != AvoidanceResult_Stop && result != AvoidanceResult_SolutionNotFound)) {
        // Any other result ends a wait or a forced passage at once, so only an unbroken run of
        // blocked solves adds up.
        timer = 0.0f;
        return result;
    }
    if (timer >= 0.0f) {
        timer += timeStep;
        if (timer > config.m_waitBeforeForcePassage) timer = -config.m_forcePassageDuration;
        // The call that ends the wait still reports waiting and leaves the solver's velocity
        // alone; forcing begins with the next one.
        return AvoidanceResult_WaitForcePassage;
    }
    outputVelocity = desiredVelocity;
    timer += timeStep;
    // An overshoot past zero is dropped, otherwise it would count toward the next wait.
    if (timer > 0.0f) timer = 0.0f;
    return AvoidanceResult_ForcePassage;
}

const SpatializedCylinder *GetAvoidanceCylinder(const SpatializedPoint &point) {
    void *object = point.GetObject();
    if (!object) return nullptr;
    // The object type decides what the untyped pointer is cast to, so each case must name the
    // class that goes with its type.
    switch (point.GetObjectType()) {
    case SpatializedPointObjectType_Bot:
        return &static_cast<const Bot *>(object)->GetSpatializedCylinder();
    case SpatializedPointObjectType_CylinderObstacle:
        return &static_cast<const CylinderObstacle *>(object)->GetSpatializedCylinder();
    case SpatializedPointObjectType_BoxObstacle: {
        const BoxObstacle *box = static_cast<const BoxObstacle *>(object);
        // The sub-index selects one of the box's cylinders. The collected list can outlive the
        // frame it was made in, so the index is checked against the cylinders now in use before it
        // is followed.
        return point.GetSubIndex() < box->GetCylindersInUseCount()
                   ? &box->GetCylinderInUse(point.GetSubIndex())
                   : nullptr;
    }
    default:
        return nullptr;
    }
}

// Copies the bot's settings and state for one solve. The caller still has to set the workspace and
// the time step. Without a config, the three configured fields keep the values they came with.
void FillAvoidanceSolverInputs(Bot &bot, AvoidanceSolverInputs &inputs) {
    const BotConfig *config = bot.GetConfig();
    if (config) {
        inputs.m_config = config->m_avoidanceConfig;
        inputs.m_botRadius = config->m_radius;
        inputs.m_progressRecomputationDistance = config->m_progressRecomputationDistance;
    }
    inputs.m_position = BotPosition(bot);
    inputs.m_database = bot.GetDatabase();
    inputs.m_bot = &bot;
    inputs.m_channelSection = bot.m_progressOnPathChannelSection;
    inputs.m_frontDirection = bot.m_frontDirection;
    inputs.m_contactTime = bot.m_avoidanceState.m_contactTime;
    inputs.m_traverseLogicUserData = bot.m_traverseLogicUserData;
    inputs.m_contextValue = bot.GetContextValue();
    // Clears the view first, so that a bot without a usable path does not keep an earlier one. A
    // path needs two nodes to have an edge.
    inputs.m_path = AvoidancePathView{};
    const Path *path = bot.m_livePath.GetPath();
    if (!path || path->GetNodeCount() < 2) return;
    AvoidancePathView &view = inputs.m_path;
    view.m_hasFollowedPath = true;
    const u32 last = path->GetNodeCount() - 1;
    view.m_lastNode = path->GetNodePosition(last);
    const PositionOnPath &progress = bot.m_progressOnPath.GetPositionOnPath();
    u32 edge = progress.GetOnPathStatus() != OnPathStatus_Undefined ? progress.GetEdgeIndexToMoveOn() : 0;
    // Keeps edge + 1 a valid node. On a path of 5 nodes the last index is 4, so an edge index of 4
    // becomes 3 and the view gets nodes 3 and 4.
    edge = edge < last ? edge : last - 1;
    view.m_edgeStart = path->GetNodePosition(edge);
    view.m_edgeEnd = path->GetNodePosition(edge + 1);
    // Before any progress is known, the view pairs the first edge with the bot's own position.
    view.m_progressPosition =
        progress.GetOnPathStatus() != OnPathStatus_Undefined ? progress.GetPosition() : inputs.m_position;
}

AvoidanceComputer::AvoidanceComputer(AvoidanceSolver *solver) : m_solver(solver) {
    // One query object is created here and reused for every bot this computer serves.
    m_collector.Adopt(new SpatializedPointCollectorInAABBQuery<AvoidancePointFilter>());
}

AvoidanceResult AvoidanceComputer::ComputeAvoidance(Bot *bot, float timeStep, float speed,
                                                    const Vec2f &desiredDirection, Vec2f &outputVelocity,
                                                    Vec2f &outputDirection, bool &inContact) {
    // Cleared before anything can return, since contact handling only ever sets it.
    inContact = false;
    // A bot out of its world or database has nothing to avoid.
    if (!bot->GetWorld() || !bot->GetDatabase() || !bot->GetConfig()) {
        outputDirection = Unit(desiredDirection);
        outputVelocity = Scale(outputDirection, speed);
        bot->m_avoidanceResult = AvoidanceResult_NoAvoidance;
        return AvoidanceResult_NoAvoidance;
    }
    FetchAheadOfNextBots(*bot);
    // The order matters: the list must be current before it is turned into colliders, and the
    // workspace must know this bot before colliders are added to it.
    CollectSpatializedPoints(bot);
    SetupAvoidanceWorkspace(bot, speed, desiredDirection);
    FillAvoidanceWorkspace(bot);
    const AvoidanceResult result =
        ComputeVelocity(bot, timeStep, speed, desiredDirection, outputVelocity, outputDirection, inContact);
    // Kept on the bot because NeedsAvoidanceUpdate reads it later to see whether the bot is still
    // held up.
    bot->m_avoidanceResult = result;
    return result;
}

// A bot that is blocked, waiting or forcing its way needs further calls, because its force-passage
// timer advances only inside ComputeAvoidance. Asking has no side effect: a pending collection
// request stays pending until a collection succeeds.
bool AvoidanceComputer::NeedsAvoidanceUpdate(Bot *bot) {
    const u32 last = bot->m_avoidanceResult;
    return ShouldCollect(bot) || last == AvoidanceResult_Stop || last == AvoidanceResult_SolutionNotFound ||
           last == AvoidanceResult_ForcePassage || last == AvoidanceResult_WaitForcePassage;
}

bool AvoidanceComputer::ShouldCollect(Bot *bot) const {
    const BotConfig *config = bot->GetConfig();
    // CollectSpatializedPoints relies on this answer, as it reads the config without a check of
    // its own.
    if (!config) return false;
    const World *world = bot->GetWorld();
    const i32 index = bot->GetCollectionIndex();
    // A bot outside the list counts as index 0 and one without a world as frame 0. The position is
    // m_position, the same one a collection stores, so the distance moved is measured between like
    // values.
    return ShouldCollectColliders(bot->IsAvoidanceCollectorUpdateRequested(),
                                  config->m_colliderCollectorConfig, world ? world->GetFrameIndex() : 0u,
                                  index < 0 ? 0u : u32(index), bot->m_position,
                                  bot->m_avoidanceState.m_lastCollectPosition);
}

void AvoidanceComputer::CollectSpatializedPoints(Bot *bot) {
    Database *database = bot->GetDatabase();
    if (!database || !ShouldCollect(bot)) return;
    const ColliderCollectorConfig &config = bot->GetConfig()->m_colliderCollectorConfig;
    const float r = config.m_collectionRadius, h = config.m_collectionHalfHeight;
    const Vec3f position = bot->m_position;
    // The query is shared between bots, so the database, box, starting triangle and filter are all
    // set again for each collection.
    auto &query = *m_collector;
    query.BindToDatabase(database);
    query.Initialize(position, Box3f{{r, r, h}, {r, r, h}});
    // The bot's list is refilled in place, unless someone else holds it too.
    QueryDynamicOutput *list = bot->m_avoidanceState.m_collectedPoints.Get();
    if (list && list->GetRefCount() == 1) query.SetDynamicOutput(list);
    query.SetCenterTrianglePtr(bot->GetNavTrianglePtr(database));
    // The filter takes the same centre and radius as the box, which narrows the box to a disk.
    query.GetFilter() = AvoidancePointFilter{Flat(position), r};
    query.PerformQuery();
    const u32 result = query.GetResult();
    // A database without a mesh yet: the last list stays and the collection is tried again.
    if (result != SpatializedPointCollectorInAABBQueryResult_Done &&
        result != SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory)
        return;
    // LackOfWorkingMemory is accepted like Done: the bot takes the list the query holds. List,
    // position and request change together here, so after another result the old position and the
    // request still stand.
    bot->m_avoidanceState.m_collectedPoints = Ptr<QueryDynamicOutput>(query.GetDynamicOutput());
    bot->m_avoidanceState.m_lastCollectPosition = position;
    bot->ClearAvoidanceCollectorUpdateRequest();
}

void AvoidanceComputer::SetupAvoidanceWorkspace(Bot *bot, float speed, const Vec2f &desiredDirection) {
    const Vec3f position = BotPosition(*bot);
    AvoidanceCollider record;
    record.m_position = Flat(position);
    // The bot is entered with the motion it wants, not its current one: a direction of (3, 4) at
    // speed 2 gives (1.2, 1.6).
    record.m_velocity = Scale(Unit(desiredDirection), speed);
    record.m_radius = bot->GetSpatializedCylinder().m_radius;
    bot->GetWorld()->GetAvoidanceWorkspace().Setup(record, position.z);
}

namespace {

// The lines of a collected point's object that the fill reads; of a bot, not its first line but its
// path-following state, its trajectory switch and its cylinder.
void FetchColliderObject(const SpatializedPoint &point) {
    const void *object = point.GetObject();
    if (point.GetObjectType() != SpatializedPointObjectType_Bot || !object) {
        // A prefetch of a null address does not fault, so a point without an object needs no
        // branch of its own.
        __builtin_prefetch(object);
        return;
    }
    const Bot *other = static_cast<const Bot *>(object);
    __builtin_prefetch(&other->m_progressOnPathStatus);
    __builtin_prefetch(&other->m_trajectoryEnabled);
    __builtin_prefetch(&other->GetSpatializedCylinder().m_velocity);
}

// The velocity an avoiding bot's trajectory asks for, read when it is added a second time.
void FetchDesiredVelocity(const SpatializedPoint &point) {
    const void *object = point.GetObject();
    if (point.GetObjectType() != SpatializedPointObjectType_Bot || !object) return;
    // Follows a pointer stored in the bot, so it runs one point later than the fetch of the bot's
    // own lines.
    if (const Trajectory *trajectory = static_cast<const Bot *>(object)->m_trajectory.Get())
        __builtin_prefetch(&trajectory->m_desiredVelocity);
}

// Builds and adds the collider of each collected point; display is null unless the bot draws them.
template <typename Display> void FillColliders(Bot *bot, const QueryDynamicOutput &points, Display *display) {
    AvoidanceWorkspace &workspace = bot->GetWorld()->GetAvoidanceWorkspace();
    const BotConfig &config = *bot->GetConfig();
    const DatabaseGenMetrics &metrics = bot->GetDatabase()->m_genMetrics;
    // Margin added to the radius of obstacles but not of bots. With an entity radius of 0.4 and a
    // pixel size of 0.1 it is 0.266; without generation metrics it is 0.
    const float extra = metrics.IsDefined() ? 0.415f * metrics.entityRadius + metrics.pixelSize : 0.0f;
    const Vec3f botPosition = BotPosition(*bot);
    const float z = botPosition.z;
    const u32 count = points.m_spatializedPoints.GetCount();
    for (u32 i = 0; i < count; ++i) {
        // The points and their objects lie all over memory, every bot's in its own block: the
        // point four ahead, the object of the one two ahead and the trajectory of the next one
        // are fetched while this one is read.
        if (i + 4 < count) __builtin_prefetch(points.m_spatializedPoints[i + 4].Get());
        if (i + 2 < count) {
            if (const auto *ahead =
                    static_cast<const SpatializedPoint *>(points.m_spatializedPoints[i + 2].Get()))
                FetchColliderObject(*ahead);
        }
        if (i + 1 < count) {
            if (const auto *next =
                    static_cast<const SpatializedPoint *>(points.m_spatializedPoints[i + 1].Get()))
                FetchDesiredVelocity(*next);
        }
        const SpatializedPoint *point =
            static_cast<const SpatializedPoint *>(points.m_spatializedPoints[i].Get());
        const SpatializedCylinder *cylinder = point ? GetAvoidanceCylinder(*point) : nullptr;
        // Skips empty entries and points whose object no longer yields a cylinder.
        if (!cylinder) continue;
        const float pz = point->GetPosition().z;
        // Keeps only colliders whose height range meets the bot's. For a bot at 0 with a height of
        // 2, an obstacle starting at 2.5 is skipped, and so is one that starts at -3 and is 2
        // high; ranges that just touch are kept.
        if (pz > z + config.m_height || z > pz + point->GetHeight()) continue;
        AvoidanceCollider c;
        c.m_position = Flat(point->GetPosition());
        c.m_velocity = Vec2f{cylinder->m_velocity.x, cylinder->m_velocity.y};
        c.m_radius = cylinder->m_radius;
        c.m_useForContact = true;
        if (point->GetObjectType() == SpatializedPointObjectType_Bot) {
            const Bot *other = static_cast<const Bot *>(point->GetObject());
            if (other != bot && FollowsAPath(*other)) {
                // A bot that avoids in turn: its current motion once, then the motion it wants,
                // which contact handling leaves alone.
                c.m_isAvoidingBot = true;
                // A moving bot thus takes two records and a standing one only the second. Both
                // carry the avoiding flag, and the solver has to stay clear of either motion.
                if (!IsZero(c.m_velocity)) workspace.AddCollider(config.m_avoidanceConfig, c);
                c.m_useForContact = false;
                // Without a trajectory the wanted velocity is zero, so the bot is taken to stay
                // where it is.
                c.m_velocity = other->m_trajectory ? other->m_trajectory->m_desiredVelocity : Vec2f{};
            }
        } else {
            c.m_radius += extra;
        }
        // AddCollider returns true for a collider left passive, hence the negation for the
        // display.
        const bool passive = workspace.AddCollider(config.m_avoidanceConfig, c);
        if (display) display->DrawCollider(botPosition, point->GetPosition(), c, !passive);
    }
}

// Stands in for the drawing where there is none.
struct NoDisplay {
    void DrawCollider(const Vec3f &, const Vec3f &, const AvoidanceCollider &, bool) {}
};

} // namespace

void AvoidanceComputer::FillAvoidanceWorkspace(Bot *bot) {
    const QueryDynamicOutput *points = bot->m_avoidanceState.m_collectedPoints.Get();
    // A bot that has not collected yet adds no colliders.
    if (!points) return;
#ifdef WENDRAL_DEV
    // The display lists are made only when drawn: six named scopes a bot and frame otherwise.
    if (bot->GetVisualDebugLevel() == 2) {
        CollectionDisplay display(bot->GetWorld()->GetDisplayListManager());
        display.DrawArea(bot->m_avoidanceState.m_lastCollectPosition,
                         bot->GetConfig()->m_colliderCollectorConfig);
        FillColliders(bot, *points, &display);
        return;
    }
#endif
    // The null pointer only selects the template's type; the drawing call is compiled but never
    // made.
    FillColliders(bot, *points, static_cast<NoDisplay *>(nullptr));
}

AvoidanceResult AvoidanceComputer::ComputeVelocity(Bot *bot, float timeStep, float speed,
                                                   const Vec2f &desiredDirection, Vec2f &outputVelocity,
                                                   Vec2f &outputDirection, bool &inContact) {
    AvoidanceWorkspace &workspace = bot->GetWorld()->GetAvoidanceWorkspace();
    BotAvoidanceState &state = bot->m_avoidanceState;
    // Alone, or a collider lost for want of memory: the desired velocity stays.
    if (workspace.m_colliders.IsEmpty() || workspace.m_outOfMemory || !m_solver) {
        outputDirection = Unit(desiredDirection);
        outputVelocity = Scale(outputDirection, speed);
        state.m_forcePassageTimer = 0.0f;
        return AvoidanceResult_NoAvoidance;
    }
    AvoidanceSolverInputs inputs;
    FillAvoidanceSolverInputs(*bot, inputs);
    inputs.m_workspace = &workspace;
    inputs.m_timeStep = timeStep;
    const Vec2f desired = Scale(Unit(desiredDirection), speed);
    // The solver starts with the desired velocity already in the output.
    outputVelocity = desired;
    const Vec3f &previous = bot->GetSpatializedCylinder().m_velocity;
    AvoidanceResult result = m_solver->Solve(inputs, Vec2f{previous.x, previous.y}, desired, outputVelocity,
                                             outputDirection, inContact);
    // Adds up over consecutive steps in contact, so three steps of 0.1 give 0.3, and falls to zero
    // at the first step without one. The solver worked with the value from before this step,
    // copied into the inputs above.
    state.m_contactTime = inContact ? state.m_contactTime + timeStep : 0.0f;
#ifdef WENDRAL_DEV
    const World *world = bot->GetWorld();
    const VisualDebugServer *server = world->GetVisualDebugServer();
    if (bot->GetVisualDebugLevel() == 2 && workspace.m_displayWorkspace && server && server->IsStarted() &&
        server->IsConnected()) {
        DisplayListScope scope(world->GetDisplayListManager(), true);
        scope.SetNameAndGroup("Avoidance workspace", "Avoidance");
        workspace.Display(scope);
    }
#endif
    // Runs last because it judges the solver's result. A forced passage replaces the velocity
    // only; the output direction stays as the solver left it.
    return ApplyForcePassage(inputs.m_config, result, timeStep, state.m_forcePassageTimer, desired,
                             outputVelocity);
}

} // namespace Ostra
