#pragma once

#include "wendralgamekit/gametraverselogic.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/plugin/navcostmaptagtraversalcosttable.h"
#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {
class World;
}

namespace wendral_plugin {

// The plug-in's traverse-logic data: the game's NavTag rules, the world whose first database's
// triangle cost maps apply, and the cost of each layer those maps name.
class NavCostMapTraverseLogicData : public Ostra::RefCountImpl {
public:
    Ostra::Ptr<Ostra::GameTraverseLogicUserData> m_gameKitData;
    Ostra::World *m_world = nullptr;                           // not owned
    NavCostMapTagTraversalCostTable *m_tagCostTable = nullptr; // not owned; null: every layer costs 1
};

// The NavTag of a triangle, from its floor's per-triangle index; null when the floor has none.
// Inline: a NavTag test that ignores the NavTag costs no read.
inline const Ostra::NavTag *GetTriangleNavTag(const Ostra::NavTriangleRawPtr &triangle) {
    const Ostra::NavFloor *floor = triangle.m_navFloor;
    if (!floor || !floor->m_navFloorBlob || !floor->m_navTags) return nullptr;
    const Ostra::NavFloorBlob &blob = *floor->m_navFloorBlob;
    if (triangle.m_triangleIndex >= blob.GetTriangleCount()) return nullptr;
    return &floor->m_navTags[blob.m_triangleNavTagIndices.GetValues()[triangle.m_triangleIndex]];
}

// Raises `costMultiplier` by the triangle cost maps of the world's first database that hold the
// triangle's cell, in list order; a map forbidding it sets 0 and ends the pass. True when the
// multiplier ends above 0.
bool ApplyTriangleCostMaps(const NavCostMapTraverseLogicData &data, const Ostra::NavTriangleRawPtr &triangle,
                           float &costMultiplier);

// The NavTag the graph stores for an edge (its entry in the start vertex's neighbour list); null
// when it has none. False, with the unloaded-graph error, for an edge of an unloaded graph.
bool GetNavGraphEdgeNavTag(const Ostra::NavGraphEdgeRawPtr &edge, const Ostra::NavTag *&navTag);

// The cost-map traverse logic whose user data is the NavCostMapTraverseLogicData itself. Its rules
// over a NavTag test: the NavTag decides first; a triangle weighed (multiplier given) then goes
// through the cost maps. Null data accepts all.
template <typename NavTagTest = Ostra::GameTraverseLogic>
struct NavCostMapTraverseLogicOf : Ostra::SimpleTraverseLogic {
    static bool can_traverse_triangle(const NavCostMapTraverseLogicData *data,
                                      const Ostra::NavTriangleRawPtr &triangle, float *costMultiplier) {
        if (!data) return true;
        if (!NavTagTest::CanTraverseNavTag(data->m_gameKitData.Get(), GetTriangleNavTag(triangle),
                                           costMultiplier))
            return false;
        return !costMultiplier || ApplyTriangleCostMaps(*data, triangle, *costMultiplier);
    }
    static bool can_traverse_navgraph_edge(const NavCostMapTraverseLogicData *data,
                                           const Ostra::NavGraphEdgeRawPtr &edge, float *costMultiplier) {
        if (!data) return true;
        const Ostra::NavTag *navTag = nullptr;
        if (!GetNavGraphEdgeNavTag(edge, navTag)) return false;
        return NavTagTest::CanTraverseNavTag(data->m_gameKitData.Get(), navTag, costMultiplier);
    }

    // The operations the query templates call.
    static bool CanTraverseTriangle(void *userData, const Ostra::NavTriangleRawPtr &triangle,
                                    float *costMultiplier) {
        return can_traverse_triangle(static_cast<NavCostMapTraverseLogicData *>(userData), triangle,
                                     costMultiplier);
    }
    static bool CanTraverseNavGraphEdge(void *userData, const Ostra::NavGraphEdgeRawPtr &edge,
                                        float *costMultiplier) {
        return can_traverse_navgraph_edge(static_cast<NavCostMapTraverseLogicData *>(userData), edge,
                                          costMultiplier);
    }
};

// The same rules, its user data the address of a record whose first word points to the data (the
// records path following and avoidance hand their queries).
template <typename NavTagTest = Ostra::GameTraverseLogic>
struct NavCostMapTraverseLogicThroughPointerOf : Ostra::SimpleTraverseLogic {
    using Logic = NavCostMapTraverseLogicOf<NavTagTest>;
    static NavCostMapTraverseLogicData *Data(void *userData) {
        return userData ? *static_cast<NavCostMapTraverseLogicData **>(userData) : nullptr;
    }
    static bool CanTraverseTriangle(void *userData, const Ostra::NavTriangleRawPtr &triangle,
                                    float *costMultiplier) {
        return Logic::can_traverse_triangle(Data(userData), triangle, costMultiplier);
    }
    static bool CanTraverseNavGraphEdge(void *userData, const Ostra::NavGraphEdgeRawPtr &edge,
                                        float *costMultiplier) {
        return Logic::can_traverse_navgraph_edge(Data(userData), edge, costMultiplier);
    }
};

using NavCostMapTraverseLogic = NavCostMapTraverseLogicOf<>;
using NavCostMapTraverseLogicThroughPointer = NavCostMapTraverseLogicThroughPointerOf<>;

} // namespace wendral_plugin
