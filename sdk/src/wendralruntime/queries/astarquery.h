#pragma once

#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/utils/astartraversal.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"

namespace Ostra {

class PathFinderQueryUtils;

// The path finder of one traverse logic: each ProcessAPI call runs at most one stage (locating
// the ends, propagating, placing edge nodes, building, refining and clamping the raw path,
// building the path, computing its channels), so that a queue can spread one search over many frames. Defined
// in astarqueryimpl.h.
template <typename TraverseLogic = DefaultTraverseLogic> class AStarQuery final : public BaseAStarQuery {
public:
    void ProcessAPI(WorkingMemory *workingMemory) override;

    // Takes a reference on the path and drops the previous one.
    void SetResultPath(Path *path) { m_path = path; }

    AStarTraversal<TraverseLogic> m_traversal;

    // Locates one end: 0 when found (or moved inside), else its outside or refused result.
    u32 LocateEnd(PathFinderQueryUtils &utils, const Vec3f &position, NavTrianglePtr &triangle,
                  const NavGraphEdgePtr &edge, NavGraphVertexPtr &vertex, float outsideDistance,
                  Vec3f &computed, bool &moved, u32 outsideResult, u32 refusedResult);

    // The straight way from start to dest the path finder tries first, run on the working memory.
    void RunCanGo(MonodirectionalRayCanGoQuery<TraverseLogic> &canGo, WorkingMemory *workingMemory,
                  const Vec3f &start, const Vec3f &dest, const NavTrianglePtr &startTriangle,
                  u32 computeCostMode = 0) const;

private:
    void Finish(WorkingMemory *workingMemory, u32 result) {
        m_result = result;
        FinishQuery(workingMemory);
    }
    void RecordDatabaseChange();
    // Whether the work so far still holds after a change of the database: false, with result 18
    // and the query finished, when a cell the search visited changed (`forPath`: a cell under the
    // raw path, or the direct way's).
    bool CheckDatabase(WorkingMemory *workingMemory, bool forPath);

    void Start(PathFinderQueryUtils &utils);
    // The straight way; true when it decided the query.
    bool TryCanGo(PathFinderQueryUtils &utils);
    void Propagate(WorkingMemory *workingMemory);
    void BuildRawPath(WorkingMemory *workingMemory);
    void BuildAbstractPath(AStarTraversalContext &context, u32 abstractCount, AstarNodeIndex first);
    void SetUpRefiner(WorkingMemory *workingMemory);
    void RefineNodes(WorkingMemory *workingMemory);
    void RefinePath(PathFinderQueryUtils &utils);
    void SetUpClamper(WorkingMemory *workingMemory);
    void Clamp(PathFinderQueryUtils &utils);
    void BuildPath(PathFinderQueryUtils &utils);
    // One step of the working memory's channel computation over the built path.
    void ComputeChannel(WorkingMemory *workingMemory);
};

extern template class AStarQuery<DefaultTraverseLogic>;

} // namespace Ostra
