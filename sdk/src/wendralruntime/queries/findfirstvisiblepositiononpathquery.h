/*
 * Looks for a position on a path that a straight ray from one fixed point can reach, working
 * backward from the far end so that the first success is the farthest one tried. PerformQuery
 * first gathers the projections of the point onto the edges, then merges them with regularly
 * spaced samples and fires a ray-can-go at each until one decides. The helpers report through
 * shared members: m_result, m_resultPosition and m_cost. Callers bind, then initialise, then
 * perform; without a fresh Initialize, PerformQuery returns without changing the result.
 */
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/path/positiononpath.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

// The ray's collision, margin and wrong-floor results have no counterpart here, because they
// merely move the scan to the next sample.
enum FindFirstVisiblePositionOnPathResult : i32 {
    FindFirstVisiblePositionOnPathResult_NotInitialized = 0,
    FindFirstVisiblePositionOnPathResult_NotProcessed = 1,
    FindFirstVisiblePositionOnPathResult_StartOutside = 2,
    FindFirstVisiblePositionOnPathResult_StartNavTagForbidden = 3,
    FindFirstVisiblePositionOnPathResult_NoVisiblePosition = 4,
    FindFirstVisiblePositionOnPathResult_LackOfWorkingMemory = 5,
    FindFirstVisiblePositionOnPathResult_UnknownError = 6,
    FindFirstVisiblePositionOnPathResult_Found = 7,
};

// The position farthest along a stretch of path that a straight line from a point reaches: samples
// every sampling distance back from the far end (restarting at each node), and each edge's point
// nearest to the visibility position in its place, each tried with a ray-can-go.
template <typename TraverseLogic = DefaultTraverseLogic>
class FindFirstVisiblePositionOnPathQuery final : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_FindFirstVisiblePositionOnPath;

    u32 GetType() const override { return Type; }
    // The status becomes Done whatever the outcome, so success has to be read from GetResult.
    void ProcessAPI(WorkingMemory *workingMemory) override {
        PerformQuery(workingMemory);
        m_processStatus = QueryProcessStatus_Done;
    }

    // Binding puts the result back to NotInitialized, so an Initialize must follow before
    // PerformQuery does anything.
    void BindToDatabase(Database *database) {
        CheckBindToDatabase(database);
        BindToDatabaseBase(database);
        ResetPositionSpatializationRange(database);
        m_result = FindFirstVisiblePositionOnPathResult_NotInitialized;
    }
    // Clears what an earlier run left and arms the query: NotProcessed is the one state
    // PerformQuery accepts.
    void Initialize(const PositionOnPath &farEnd, const PositionOnPath &nearEnd,
                    const Vec3f &visibilityPosition, const NavTrianglePtr &visibilityTriangle,
                    float samplingDistance, i32 marginMode) {
        CheckInitialize();
        m_farEnd = farEnd;
        m_nearEnd = nearEnd;
        m_visibilityPosition = visibilityPosition;
        m_visibilityTriangle = visibilityTriangle;
        m_samplingDistance = samplingDistance;
        m_marginMode = marginMode;
        m_resultPosition.Clear();
        m_cost = -1.0f;
        m_result = FindFirstVisiblePositionOnPathResult_NotProcessed;
    }
    // With a list the scan is drawn there: both ends, then each tested sample with its ray.
    void SetDisplayList(DisplayListScope *list) { m_displayList = list; }

    void PerformQuery(WorkingMemory *workingMemory = nullptr) {
        ScopedQueryStat stat(Type, m_database, m_queryStat);
        if (m_result != FindFirstVisiblePositionOnPathResult_NotProcessed) return;
        if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
        // These defaults stand when the function returns early below: an empty stretch ends as
        // NoVisiblePosition at the far end.
        m_result = FindFirstVisiblePositionOnPathResult_NoVisiblePosition;
        m_resultPosition = m_farEnd;
        if (m_displayList) {
            const VisualColor ends(0, 0, 255);
            m_displayList->PushPoint(m_farEnd.GetPosition(), PointRadius(), VisualShapeColor{ends, ends});
            m_displayList->PushPoint(m_nearEnd.GetPosition(), PointRadius(), VisualShapeColor{ends, ends});
        }
        if (m_farEnd.GetOnPathStatus() == OnPathStatus_Undefined ||
            m_nearEnd.GetOnPathStatus() == OnPathStatus_Undefined)
            OSTRA_LOG_ERROR("Error, The OnPathStatus is undefined");
        // Nothing to scan, or a step the path moves refuse: the scan would never end.
        if (!(m_samplingDistance > 0.0f) || !m_nearEnd.IsStrictlyBefore(m_farEnd)) return;

        WorkingMemArray<PositionOnPath> candidates;
        // An upper bound, since an edge gives at most one candidate. Moving back from edge 5 to
        // edge 2 reserves 5 - 2 + 1 = 4. The unsigned subtraction relies on the test above, which
        // has put the near end before the far end.
        const u32 count = m_farEnd.GetEdgeIndexToMoveBackward() - m_nearEnd.GetEdgeIndexToMoveBackward() + 1;
        if (!candidates.Init(workingMemory) || !candidates.Reserve(count)) {
            m_result = FindFirstVisiblePositionOnPathResult_LackOfWorkingMemory;
            return;
        }
        // A false return has already set LackOfWorkingMemory, so the scan is skipped and the
        // result kept. The buffer is released after the scan, which still reads the candidates.
        if (CollectCandidates(candidates)) Scan(candidates, workingMemory);
        candidates.ReleaseWorkingMemoryBuffer();
    }

    i32 GetResult() const { return m_result; }
    const PositionOnPath &GetResultPosition() const { return m_resultPosition; }
    float GetCost() const { return m_cost; }
    i32 GetMarginMode() const { return m_marginMode; }

private:
    // Each edge's point nearest the visibility position, from the far end back.
    bool CollectCandidates(WorkingMemArray<PositionOnPath> &candidates) {
        PositionOnPath p = m_farEnd;
        while (m_nearEnd.IsStrictlyBefore(p)) {
            PositionOnPath q = p;
            q.MoveBackwardToPrevPathNode();
            // A move that goes nowhere would repeat this loop without end.
            if (q == p) break;
            const Vec3f &a = q.GetPosition(), &b = p.GetPosition(), &v = m_visibilityPosition;
            const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
            // d is the dot product of the edge with the vector from its start to the visibility
            // position, and f is the edge's squared length, so d / f is the fraction along the
            // edge of the nearest point.
            const float d = (v.x - a.x) * ex + (v.y - a.y) * ey + (v.z - a.z) * ez;
            const float f = ex * ex + ey * ey + ez * ez;
            // Strict bounds keep projections inside the edge; a projection at or beyond an end
            // adds no candidate. They also exclude an edge without length, where f is 0 and the
            // division below would fail.
            if (d > 0.0f && d < f) {
                PositionOnPath nearest = q;
                // d / sqrt(f) is a distance in world units. For an edge from (0,0,0) to (10,0,0)
                // and a visibility position (4,3,0), d = 40 and f = 100, giving 40 / 10 = 4 units
                // forward from the edge's start.
                nearest.MoveForwardOnPath(d / std::sqrt(f));
                if (!candidates.PushBack(nearest)) {
                    m_result = FindFirstVisiblePositionOnPathResult_LackOfWorkingMemory;
                    return false;
                }
            }
            p = q;
        }
        return true;
    }

    // Merges two sequences that both run from the far end back, the stepped samples and the
    // candidates, so positions are tried in order of decreasing distance along the path.
    void Scan(const WorkingMemArray<PositionOnPath> &candidates, WorkingMemory *workingMemory) {
        Ptr<RayCanGoQuery<TraverseLogic>> ray;
        // One ray query serves the whole scan; Test initialises it again for each position.
        ray.Adopt(new RayCanGoQuery<TraverseLogic>());
        ray->BindToDatabase(m_database);
        ray->SetTraverseLogicUserData(m_traverseLogicUserData);
        PositionOnPath sample = m_farEnd;
        // Kept across samples, so a candidate already tried is not tried again.
        u32 c = 0;
        while (m_nearEnd.IsStrictlyBefore(sample)) {
            const PositionOnPath before = sample;
            sample.MoveBackwardToPrevPathNodeOrByDistance(m_samplingDistance);
            if (sample == before) break;
            // Candidates lying beyond the new sample go first. With a step of 1 on an edge going
            // back from 10, and a candidate at 8.5, the order is 9, then 8.5, then 8; testing 8
            // first could return a nearer position than 8.5.
            for (; c < candidates.GetCount() && sample.IsStrictlyBefore(candidates[c]); ++c) {
                if (Test(*ray, candidates[c], workingMemory)) {
                    // Test also returns true on errors, so the result position is then the sample
                    // whose ray failed, and m_result tells the two cases apart.
                    m_resultPosition = candidates[c];
                    return;
                }
            }
            if (Test(*ray, sample, workingMemory)) {
                m_resultPosition = sample;
                return;
            }
        }
        // No ray decided: the position reported is the last sample reached, not the far end.
        m_result = FindFirstVisiblePositionOnPathResult_NoVisiblePosition;
        m_resultPosition = sample;
    }

    // True on a decision, the result set.
    bool Test(RayCanGoQuery<TraverseLogic> &ray, const PositionOnPath &sample, WorkingMemory *workingMemory) {
        // The start triangle, margin mode and cost mode are set again after every Initialize, so
        // no sample depends on what the previous ray left behind.
        ray.Initialize(m_visibilityPosition, sample.GetPosition());
        ray.SetStartTrianglePtr(m_visibilityTriangle);
        ray.SetMarginMode(u32(m_marginMode));
        ray.SetComputeCostMode(1);
        ray.SetPerformQueryStat(m_queryStat);
        ray.PerformQuery(workingMemory);
        if (m_displayList) {
            const VisualColor color = ray.GetResult() == RayCanGoQueryResult_Success ? VisualColor(0, 255, 0)
                                                                                     : VisualColor(255, 0, 0);
            m_displayList->PushPoint(sample.GetPosition(), PointRadius(), VisualShapeColor{color, color});
            m_displayList->PushLine(m_visibilityPosition, sample.GetPosition(), color);
        }
        // Three outcomes: success ends the scan with a cost, a blocked ray returns false and lets
        // it go on, and an error ends it.
        switch (ray.GetResult()) {
        case RayCanGoQueryResult_Success:
            m_result = FindFirstVisiblePositionOnPathResult_Found;
            m_cost = ray.GetCost();
            return true;
        // A bad start ends the scan because the rays all leave from the same point and triangle,
        // so the next sample would meet the same refusal.
        case RayCanGoQueryResult_StartOutside:
            m_result = FindFirstVisiblePositionOnPathResult_StartOutside;
            return true;
        case RayCanGoQueryResult_StartNavTagForbidden:
            m_result = FindFirstVisiblePositionOnPathResult_StartNavTagForbidden;
            return true;
        case RayCanGoQueryResult_LackOfWorkingMemory:
            m_result = FindFirstVisiblePositionOnPathResult_LackOfWorkingMemory;
            return true;
        case RayCanGoQueryResult_UnknownError:
            m_result = FindFirstVisiblePositionOnPathResult_UnknownError;
            return true;
        // These concern the tested sample alone; a nearer one may still be reachable. m_result is
        // left untouched.
        case RayCanGoQueryResult_Collision:
        case RayCanGoQueryResult_BorderWithinMargin:
        case RayCanGoQueryResult_ArrivalInWrongFloor:
            return false;
        default:
            OSTRA_LOG_ERROR("This must not happen !");
            m_result = FindFirstVisiblePositionOnPathResult_UnknownError;
            return true;
        }
    }

    // A quarter of the step keeps neighbouring points apart, capped at 0.1: a step of 0.2 gives
    // 0.05, a step of 1 gives 0.1.
    float PointRadius() const { return std::fmin(0.25f * m_samplingDistance, 0.1f); }

    PositionOnPath m_farEnd;
    PositionOnPath m_nearEnd;
    Vec3f m_visibilityPosition;
    NavTrianglePtr m_visibilityTriangle;
    i32 m_marginMode = 0;
    float m_samplingDistance = 1.0f;
    i32 m_result = FindFirstVisiblePositionOnPathResult_NotInitialized;
    PositionOnPath m_resultPosition;
    // Stays at -1 unless a ray succeeds.
    float m_cost = -1.0f;
    // Not owned: the list must outlive the PerformQuery calls that draw into it.
    DisplayListScope *m_displayList = nullptr;
};

} // namespace Ostra
