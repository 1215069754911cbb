#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class BaseRayCanGoQuery;
class NavTrianglePtr;
class QueryDynamicOutput;

// One node of the path refiner's list: where the path passes, what it lies on, and its place in
// the list and in the open list ordered by corner priority (smallest, the sharpest corner, first).
// The list runs from the destination end by next links to the start; the cost and multiplier are
// those of the edge between the node and its next node (the one nearer the start).
struct RefinerNode {
    static constexpr u16 None = 0xFFFF;
    static constexpr u16 NotInHeap = 0xFFFE; // this or more: not in the open list

    Vec3f m_position{0.0f, 0.0f, 0.0f};
    WorldIntegerPos m_integerPos = InvalidWorldIntegerPos;
    u32 m_typeAndIndex = 0; // as an A* node's: type in bits 29-31, side array index below
    float m_cornerPriority = 0.0f;
    u16 m_next = None;
    u16 m_previous = None;
    u16 m_heapIndex = None;
    u16 m_reserved = 0;
    float m_cost = 0.0f;
    float m_costMultiplier = 1.0f;
};

// What a path finder's stages share beyond the query utilities: the refiner's corner order, the
// cost multiplier of a straight stretch, and the drawings of the search and its path.
class PathFinderQueryUtils : public QueryUtils {
public:
    using QueryUtils::QueryUtils;
    explicit PathFinderQueryUtils(const QueryUtils &utils) : QueryUtils(utils) {}

    // Heap places are 16 bits and 0xFFFF means none.
    static constexpr u32 MaxRefinerNodes = 0xFFFF;

    // From the corner at the node in the horizontal plane: 0 for a turn-back, 1 - cos² for an
    // acute corner, 1 for a right angle, up to 2 for a straight line; 3 when a neighbour lies at
    // the node's own place. Nothing for a node without both neighbours.
    static void ComputeCornerPriority(RefinerNode *nodes, u16 node);
    // Appends the node to the open list and moves it up. False, with the heap unchanged, when the
    // heap cannot grow or holds as many nodes as 16-bit places can name.
    static bool PushRefinerNode(WorkingMemArray<u16> &heap, RefinerNode *nodes, u16 node);
    // Moves the entry at the place up while its parent's priority is strictly greater.
    static void SiftUpRefinerNode(WorkingMemArray<u16> &heap, RefinerNode *nodes, u32 place);

    // The largest multiplier of a walk's sub-segments, the first and last ignored when shorter
    // than 0.01; -1 when only those two exist and both are short.
    static float GetMaxCostMultiplier(const QueryDynamicOutput *output);

    // Readies a walk between two nodes whose integer positions are known (the walk keeps them).
    // Its output goes to the working memory's cached block, refilled in place by each walk, so a
    // path finder's many short walks allocate nothing once the block is big enough.
    void InitRayCanGo(BaseRayCanGoQuery &query, const Vec3f &start, const NavTrianglePtr &startTriangle,
                      const Vec3f &destination, const WorldIntegerPos &startIntegerPos,
                      const WorldIntegerPos &destIntegerPos) const;

    // "Propagation": every A* node joined to its parent in orange; "Shortest Path": the chain
    // from the destination node in yellow. Both kept beyond the frame, in the given group.
    void DisplayPropagation(const char *groupName) const;
    // The "Shortest Path" list from the given node; nothing when it has no parent.
    void DisplayShortestPath(const char *groupName, u32 node) const;
    // What the refinement of one node kept as its nearest corner.
    enum CornerKind : u32 {
        Corner_Undefined = 0,
        Corner_PrevNode = 1,
        Corner_InnerCorner = 2,
        Corner_NextNode = 3
    };
    // "Result - NearestCorner": a point at the corner and its kind with its value.
    void DisplayNearestCorner(const char *groupName, const Vec3f &corner, u32 kind, float value,
                              const VisualColor &color) const;
    // "Refining": the refiner's list from its first node along the next links.
    void DisplayRefining(const char *groupName, const RefinerNode *nodes, u16 first) const;
};

} // namespace Ostra
