#pragma once

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralruntime/math/box2f.h"

namespace Ostra {

// Removes nodes from the boundary graph's polylines: staircase borders become straight segments
// within a lateral tolerance, cell borders stay on the cell edge, altitudes stay within the
// altitude tolerance and the polylines of one floor do not come to cross one another.
class BoundarySimplifier {
public:
    explicit BoundarySimplifier(BoundaryGraph &graph);

    // False at the first polyline that cannot be simplified.
    bool Run();
    // False only for a closed polyline whose split points cannot be found.
    bool SimplifyPolyline(BoundaryPolyline &polyline);
    // Removes nodes strictly between from and to.
    void SimplifySpan(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to);

    float GetAltitudeTolerance() const { return m_altitudeTolerance; }
    float GetLateralTolerance() const { return m_lateralTolerance; }
    float GetOneSidedTolerance() const { return m_oneSidedTolerance; }
    // Whether memory was refused on the way (Run then fails).
    bool IsOutOfMemory() const { return m_outOfMemory; }
    // Polylines whose nodes removals must not cross (cleared by Run for each polyline).
    Array<BoundaryPolyline *> &Obstacles() { return m_obstacles; }

private:
    struct HeapEntry {
        BoundaryNode *node;
        float key;
    };

    void Decimate(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to);
    bool Blocks(const BoundaryNode &m, const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                const BoundaryNode &s0, const BoundaryNode &s1, bool obstacle) const;
    bool SpanBlocks(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to, const BoundaryNode &p,
                    const BoundaryNode &n, const BoundaryNode &q, const BoundaryNode &s0,
                    const BoundaryNode &s1) const;
    bool OutsideBlocks(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to,
                       const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                       const BoundaryNode &s0, const BoundaryNode &s1) const;
    bool ObstacleBlocks(const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                        const BoundaryNode &s0, const BoundaryNode &s1) const;
    void Remove(BoundaryPolyline &polyline, BoundaryNode *node);
    static Box2f BoxOf(const BoundaryPolyline &polyline);
    void HeapPush(const HeapEntry &e);
    HeapEntry HeapPop();

    BoundaryGraph &m_graph;
    float m_altitudeTolerance;
    float m_oneSidedTolerance;
    float m_lateralTolerance;
    Array<BoundaryPolyline *> m_obstacles;
    Array<HeapEntry> m_heap;
    bool m_outOfMemory = false;
};

} // namespace Ostra
