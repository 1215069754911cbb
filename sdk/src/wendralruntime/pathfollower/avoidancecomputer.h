#pragma once

#include "wendralruntime/pathfollower/avoidancesolver.h"
#include "wendralruntime/queries/spatializedpointcollectorinaabbquery.h"

namespace Ostra {

class Bot;
class SpatializedPoint;
struct SpatializedCylinder;

// Keeps the bots, cylinder obstacles and box cylinders within the collection radius (2D); the bot's
// own point passes and is dropped when added to the workspace.
struct AvoidancePointFilter {
    bool ShouldCollectSpatializedPoint(SpatializedPoint &point);
    Vec2f m_center;
    float m_radius = 0.0f;
};

// Whether a bot collects its colliders this frame: on request, every period frames (staggered by the
// bot's list index), or once it moved half the collection radius from the last collection.
bool ShouldCollectColliders(bool requested, const ColliderCollectorConfig &config, u32 frameIndex,
                            u32 listIndex, const Vec3f &position, const Vec3f &lastCollectPosition);

// After a solve that stops the bot: wait, then force the desired velocity for a while.
AvoidanceResult ApplyForcePassage(const AvoidanceConfig &config, AvoidanceResult result, float timeStep,
                                  float &timer, const Vec2f &desiredVelocity, Vec2f &outputVelocity);

// The collider record of a collected point; null for the points avoidance ignores.
const SpatializedCylinder *GetAvoidanceCylinder(const SpatializedPoint &point);

// The front end of local avoidance for the bots of one navigation profile: collects the colliders
// around a bot now and then, fills the world's workspace and runs the profile's solver.
class AvoidanceComputer : public RefCountImpl {
public:
    explicit AvoidanceComputer(AvoidanceSolver *solver);
    ~AvoidanceComputer() override = default;

    virtual AvoidanceResult ComputeAvoidance(Bot *bot, float timeStep, float speed,
                                             const Vec2f &desiredDirection, Vec2f &outputVelocity,
                                             Vec2f &outputDirection, bool &inContact);
    virtual bool NeedsAvoidanceUpdate(Bot *bot);

    bool ShouldCollect(Bot *bot) const;
    void CollectSpatializedPoints(Bot *bot);
    void SetupAvoidanceWorkspace(Bot *bot, float speed, const Vec2f &desiredDirection);
    void FillAvoidanceWorkspace(Bot *bot);
    AvoidanceResult ComputeVelocity(Bot *bot, float timeStep, float speed, const Vec2f &desiredDirection,
                                    Vec2f &outputVelocity, Vec2f &outputDirection, bool &inContact);

    AvoidanceSolver *GetSolver() const { return m_solver.Get(); }

private:
    Ptr<AvoidanceSolver> m_solver;
    Ptr<SpatializedPointCollectorInAABBQuery<AvoidancePointFilter>> m_collector;
};

// The solver's view of the bot: its followed path, channel section and settings.
void FillAvoidanceSolverInputs(Bot &bot, AvoidanceSolverInputs &inputs);

} // namespace Ostra
