// Development build only: the search of BaseMultiDestinationPathFinderQuery.
#pragma once

#if defined(WENDRAL_DEV)

#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/basemultidestinationpathfinderquery.h"

namespace Ostra {

class PathFinderQueryUtils;

// One propagation from the start with the default traverse logic and no estimate, destination d
// owning search node d + 1; then, by the computation mode, the costs, the raw paths and the built
// paths. Each destination's path is built by the path finder's own stages (raw path, refiner,
// clamper, channel) in m_pathFinder, one destination after the other. Each ProcessAPI call runs one
// stage, at most the per-step counts of the settings.
class MultiDestinationPathFinderQuery final : public BaseMultiDestinationPathFinderQuery {
public:
    MultiDestinationPathFinderQuery();
    ~MultiDestinationPathFinderQuery() override;

    void ProcessAPI(WorkingMemory *workingMemory) override;
    // Result 25; the buffers taken from that working memory (null: the database's) go back.
    void Cancel(WorkingMemory *workingMemory);
    void CancelProcessing(WorkingMemory *workingMemory) override { Cancel(workingMemory); }

private:
    void Start(PathFinderQueryUtils &utils);
    bool ComputeStartTriangle(PathFinderQueryUtils &utils);
    u32 ComputeDestTriangles(PathFinderQueryUtils &utils);
    // Straight lines to the pending destinations; true when every one arrived and the propagation
    // is skipped.
    bool TryStraightLines(PathFinderQueryUtils &utils);
    bool CreateDestinationNodes();
    // Opens what the start leads to (destinations on the start's graph vertex are reached at once).
    bool PushStart();
    // Takes the cheapest node off the heap and expands it; false out of working memory.
    bool VisitNextNode();
    void Propagate(WorkingMemory *workingMemory);
    void SelectNextDestination(WorkingMemory *workingMemory);
    void FillCosts();
    void BuildRawPaths();
    void BuildRawPath(u32 d);
    // Hands destination d to the path finder's stages: its straight line to the clamper (result
    // 11), else its node to the raw path stage (result 5).
    void StartPath(WorkingMemory *workingMemory, u32 d);
    bool IsCandidate(u32 d) const;
    void BuildPathStep(WorkingMemory *workingMemory);
    void NextDestination(WorkingMemory *workingMemory);
    // False, with result 20 and the query ended, when a change of the database touched the cells
    // the propagation visited.
    bool CheckDatabase(WorkingMemory *workingMemory);
    void RecordDatabaseChange();
    void Finish(WorkingMemory *workingMemory, u32 result);
    void EndQuery(WorkingMemory *workingMemory);
    bool HasParent(u32 d) const;

    AStarQuery<DefaultTraverseLogic> m_pathFinder;
    Array<NavTriangleRawPtr> m_destTriangles;
    Array<u8> m_awaited;
    Array<u8> m_straight; // per destination: reached by its straight line
    u8 m_propagated = 0;
    AStarDestinationSet m_destinationSet;
};

} // namespace Ostra

#endif
